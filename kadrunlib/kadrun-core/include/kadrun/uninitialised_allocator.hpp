#pragma once
// An allocator for arrays that are filled right after they grow.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace kadrun {

// Leaves the elements that resize adds unwritten (default-initialised), where
// std::allocator would zero them: the caller overwrites them at once, and zeroing first
// would be a second pass over the largest arrays of a file.
template <class T>
class UninitialisedAllocator : public std::allocator<T> {
public:
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() noexcept = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

}  // namespace kadrun
