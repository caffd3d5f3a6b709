#pragma once
// The common part of iterators that yield values made on the fly (a handle into a tree,
// a key assembled from columns) rather than references to stored elements.

#include <cstddef>
#include <iterator>

namespace kadrun {

// `Derived` defines operator*, the prefix operator++ and ==, and says
// `using ValueIterator::operator++;` so that the postfix form here is found as well.
template <class Derived, class Value, class Category = std::forward_iterator_tag>
class ValueIterator {
public:
    using iterator_category = Category;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using reference = Value;
    using pointer = void;

    Derived operator++(int) noexcept {
        Derived before = static_cast<Derived&>(*this);
        ++static_cast<Derived&>(*this);
        return before;
    }

    friend bool operator==(const ValueIterator&, const ValueIterator&) = default;
};

}  // namespace kadrun
