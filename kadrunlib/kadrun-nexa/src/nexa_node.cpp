#include "kadrun/nexa_node.hpp"

#include <cstring>

#include "kadrun/check.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/prefault.hpp"
#include "unicode_lowercase.hpp"

namespace kadrun {

// The vector kinds are written by copying their floats, so they must have no padding.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);

namespace {

constexpr std::size_t node_header_size = 24;
constexpr std::size_t property_header_size = 8;

template <class T>
std::size_t store_fixed(std::byte* fixed, const T& value) noexcept {
    store_le(fixed, value);
    return sizeof(T);
}

}  // namespace

// ---- NexaPropertyValue ------------------------------------------------------------

NexaPropertyValue NexaPropertyValue::of_byte(std::uint8_t value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Byte;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

NexaPropertyValue NexaPropertyValue::of_short(std::uint16_t value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Short;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

NexaPropertyValue NexaPropertyValue::of_integer32(std::uint32_t value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Integer32;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

NexaPropertyValue NexaPropertyValue::of_integer64(std::uint64_t value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Integer64;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

NexaPropertyValue NexaPropertyValue::of_float(float value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Float;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

NexaPropertyValue NexaPropertyValue::of_double(double value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Double;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

NexaPropertyValue NexaPropertyValue::of_string(std::string_view value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::String;
    v.text_ = value;
    return v;
}

NexaPropertyValue NexaPropertyValue::of_vector2(Vector2 value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Vector2;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

NexaPropertyValue NexaPropertyValue::of_vector3(Vector3 value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Vector3;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

NexaPropertyValue NexaPropertyValue::of_vector4(Vector4 value) noexcept {
    NexaPropertyValue v;
    v.type_ = NexaPropertyType::Vector4;
    v.fixed_size_ = store_fixed(v.fixed_, value);
    return v;
}

std::span<const std::byte> NexaPropertyValue::bytes() const noexcept {
    if (type_ == NexaPropertyType::String) return std::as_bytes(std::span(text_.data(), text_.size()));
    return std::span<const std::byte>(fixed_, fixed_size_);
}

// ---- NexaProperty -----------------------------------------------------------------

NexaProperty::NexaProperty(NexaPropertyType type, std::string name)
    : type_(type), name_(std::move(name)), payload_(std::make_shared<NexaPayload>()) {}

NexaPayload& NexaProperty::own_payload() {
    if (held_by_) {
        payload_ = std::make_shared<NexaPayload>(held_values_.begin(), held_values_.end());
        held_values_ = {};
        held_by_.reset();
    } else if (!payload_)
        payload_ = std::make_shared<NexaPayload>();
    else if (payload_.use_count() > 1)
        payload_ = std::make_shared<NexaPayload>(*payload_);
    return *payload_;
}

void NexaProperty::share_values(const NexaProperty& source) {
    KADRUN_CHECK(source.type_ == type_, "values shared between Nexa properties of different kinds");
    KADRUN_CHECK(count_ == 0, "values shared into a Nexa property that already has values");
    payload_ = source.payload_;
    held_values_ = source.held_values_;
    held_by_ = source.held_by_;
    count_ = source.count_;
}

void NexaProperty::share_values(std::span<const std::byte> values, std::shared_ptr<const void> owner) {
    const std::size_t element = nexa_element_size(type_);
    KADRUN_CHECK(element != 0, "values held elsewhere given to a String Nexa property");
    KADRUN_CHECK(count_ == 0, "values shared into a Nexa property that already has values");
    KADRUN_CHECK(values.size() % element == 0, "shared values are not whole elements of the property's kind");
    KADRUN_CHECK(owner != nullptr, "shared values need an owner");
    payload_.reset();
    held_values_ = values;
    held_by_ = std::move(owner);
    count_ = values.size() / element;
}

void NexaProperty::reserve(std::size_t values) {
    NexaPayload& payload = own_payload();
    const std::size_t element = nexa_element_size(type_);
    if (element == 0) {
        payload.reserve(payload.size() + values);
        return;
    }
    KADRUN_CHECK(values <= (payload.max_size() - payload.size()) / element, "Nexa property reservation overflows");
    payload.reserve(payload.size() + values * element);
}

void NexaProperty::push(const NexaPropertyValue& value) {
    KADRUN_CHECK(value.type() == type_, "value pushed to a Nexa property of another kind");
    NexaPayload& payload = own_payload();
    const auto bytes = value.bytes();
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    if (type_ == NexaPropertyType::String) payload.push_back(std::byte{0});
    ++count_;
}

namespace {

template <class T>
void append_fixed(NexaPayload& payload, const T& value) {
    const std::size_t at = payload.size();
    payload.resize(at + sizeof(T));
    store_le(payload.data() + at, value);
}

}  // namespace

#define KADRUN_NEXA_TYPED_PUSH(function, kind, value_type)                                 \
    void NexaProperty::function(value_type value) {                                        \
        KADRUN_CHECK(type_ == NexaPropertyType::kind, "value pushed to a Nexa property of another kind"); \
        append_fixed(own_payload(), value);                                                 \
        ++count_;                                                                          \
    }

KADRUN_NEXA_TYPED_PUSH(push_byte, Byte, std::uint8_t)
KADRUN_NEXA_TYPED_PUSH(push_short, Short, std::uint16_t)
KADRUN_NEXA_TYPED_PUSH(push_integer32, Integer32, std::uint32_t)
KADRUN_NEXA_TYPED_PUSH(push_integer64, Integer64, std::uint64_t)
KADRUN_NEXA_TYPED_PUSH(push_float, Float, float)
KADRUN_NEXA_TYPED_PUSH(push_double, Double, double)
KADRUN_NEXA_TYPED_PUSH(push_vector2, Vector2, Vector2)
KADRUN_NEXA_TYPED_PUSH(push_vector3, Vector3, Vector3)
KADRUN_NEXA_TYPED_PUSH(push_vector4, Vector4, Vector4)

#undef KADRUN_NEXA_TYPED_PUSH

void NexaProperty::push_string(std::string_view value) {
    KADRUN_CHECK(type_ == NexaPropertyType::String, "value pushed to a Nexa property of another kind");
    NexaPayload& payload = own_payload();
    const auto bytes = std::as_bytes(std::span(value.data(), value.size()));
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    payload.push_back(std::byte{0});
    ++count_;
}

std::span<std::byte> NexaProperty::append_values(std::size_t values) {
    const std::size_t element = nexa_element_size(type_);
    KADRUN_CHECK(element != 0, "append_values used on a String Nexa property");
    NexaPayload& payload = own_payload();
    KADRUN_CHECK(values <= (payload.max_size() - payload.size()) / element, "Nexa property grows too large");
    const std::size_t at = payload.size();
    prepare_to_fill(payload, at + values * element);
    payload.resize(at + values * element);
    count_ += values;
    return std::span<std::byte>(payload).subspan(at);
}

// ---- NexaNode ---------------------------------------------------------------------

NexaNode::NexaNode(std::uint32_t identifier, std::uint64_t hash, std::shared_ptr<NexaHashCounter> counter)
    : identifier_(identifier), hash_(hash), counter_(std::move(counter)) {}

NexaNode NexaNode::root() {
    auto counter = std::make_shared<NexaHashCounter>();
    counter->next.store(root_hash + 1);
    return NexaNode(nexa_identifier("root"), root_hash, std::move(counter));
}

NexaNode& NexaNode::create_child(std::uint32_t identifier) {
    const std::uint64_t hash = counter_->next.fetch_add(1);
    return children_.emplace_back(NexaNode(identifier, hash, counter_));
}

NexaProperty& NexaNode::create_property(NexaPropertyType type, std::string_view name) {
    return properties_.emplace_back(type, nexa_detail::unicode_lowercase(name));
}

std::uint64_t NexaNode::byte_size() const noexcept {
    std::uint64_t size = node_header_size;
    for (const NexaProperty& property : properties_)
        size += property_header_size + property.name().size() + property.payload().size();
    for (const NexaNode& child : children_) size += child.byte_size();
    return size;
}

std::uint32_t NexaNode::length() const {
    const std::uint64_t size = byte_size();
    KADRUN_CHECK(size <= UINT32_MAX, "Nexa node too large for its 32-bit size field");
    return static_cast<std::uint32_t>(size);
}

Result<void> NexaNode::write(BufferedFileWriter& writer) const {
    KADRUN_CHECK(properties_.size() <= UINT32_MAX && children_.size() <= UINT32_MAX,
                 "Nexa node has more properties or children than the format can count");
    std::byte header[node_header_size];
    store_le(header, identifier_);
    store_le(header + 4, length());
    store_le(header + 8, hash_);
    store_le(header + 16, static_cast<std::uint32_t>(properties_.size()));
    store_le(header + 20, static_cast<std::uint32_t>(children_.size()));
    KADRUN_TRY(writer.write_all(header));

    for (const NexaProperty& property : properties_) {
        KADRUN_CHECK(property.name().size() <= UINT16_MAX && property.size() <= UINT32_MAX,
                     "Nexa property name or value count too large for the format");
        std::byte property_header[property_header_size];
        store_le(property_header, static_cast<std::uint16_t>(property.type()));
        store_le(property_header + 2, static_cast<std::uint16_t>(property.name().size()));
        store_le(property_header + 4, static_cast<std::uint32_t>(property.size()));
        KADRUN_TRY(writer.write_all(property_header));
        KADRUN_TRY(writer.write_all(std::as_bytes(std::span(property.name().data(), property.name().size()))));
        // The payload is already in file layout, so one piece gives the same bytes as
        // one piece per value.
        KADRUN_TRY(writer.write_all(property.payload()));
    }

    for (const NexaNode& child : children_) KADRUN_TRY(child.write(writer));
    return success();
}

}  // namespace kadrun
