#pragma once
// An immutable text that copies share: a name that many parts of a model carry (a bone
// name over its curves and overrides, a blend-shape name over many meshes) is held once.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace kadrun {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}
    // A text that another structure keeps (one of many names held in one block): shared
    // through that structure's owner rather than copied into a block of its own.
    explicit SharedText(std::shared_ptr<const std::string> held)
        : text_(held && !held->empty() ? std::move(held) : nullptr) {}

    std::string_view view() const noexcept { return text_ ? std::string_view(*text_) : std::string_view(); }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    std::size_t size() const noexcept { return text_ ? text_->size() : 0; }
    bool empty() const noexcept { return size() == 0; }

    // The text followed by its terminating zero byte, as string values are stored.
    const char* c_str() const noexcept { return text_ ? text_->c_str() : ""; }
    // What keeps the text alive, for holders that refer to it without copying it; none
    // for the empty text, which is static.
    const std::shared_ptr<const std::string>& owner() const noexcept { return text_; }

    friend bool operator==(const SharedText& left, const SharedText& right) noexcept {
        return left.view() == right.view();
    }
    friend bool operator==(const SharedText& left, std::string_view right) noexcept { return left.view() == right; }
    friend bool operator==(const SharedText& left, const std::string& right) noexcept { return left.view() == right; }
    friend bool operator==(const SharedText& left, const char* right) noexcept {
        return left.view() == std::string_view(right);
    }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

private:
    std::shared_ptr<const std::string> text_;
};

}  // namespace kadrun
