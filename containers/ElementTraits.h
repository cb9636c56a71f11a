#pragma once
// What counts as an empty slot and as an equal element for the framework's containers.
// Pointer-like elements (raw and smart pointers, handles, optionals) are empty when they test false;
// value elements (numbers, vectors, colours) never count as empty, so compaction keeps them.
#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace emberlyn {

template <class T>
concept NullableElement = !std::is_arithmetic_v<T> && !std::is_enum_v<T> && requires(const T& v) {
  static_cast<bool>(v);
};

template <class T>
struct ElementTraits {
  static constexpr bool kNullable = NullableElement<T>;

  static bool IsNull(const T& v) {
    if constexpr (kNullable) {
      return !static_cast<bool>(v);
    } else {
      return false;
    }
  }

  static bool Equal(const T& a, const T& b) {
    if constexpr (requires { a == b; }) {
      return static_cast<bool>(a == b);
    } else {
      static_assert(sizeof(T) == 0, "element type needs operator== or an ElementTraits specialisation");
      return false;
    }
  }
};

namespace detail {
template <class T>
struct OwningKind : std::integral_constant<int, 0> {};
template <class U>
struct OwningKind<std::unique_ptr<U>> : std::integral_constant<int, 1> {};
template <class U>
struct OwningKind<std::shared_ptr<U>> : std::integral_constant<int, 2> {};
template <class U>
struct OwningKind<std::optional<U>> : std::integral_constant<int, 3> {};
}  // namespace detail

// A fresh element: a new object for owning pointers and optionals, the default value otherwise.
template <class T>
T MakeNewElement() {
  constexpr int kind = detail::OwningKind<T>::value;
  if constexpr (kind == 1) {
    return std::make_unique<typename T::element_type>();
  } else if constexpr (kind == 2) {
    return std::make_shared<typename T::element_type>();
  } else if constexpr (kind == 3) {
    return T(std::in_place);
  } else {
    return T{};
  }
}

// Gives `v` an object when it is empty (owning pointers and optionals); values are left alone.
template <class T>
void AutoNewElement(T& v) {
  if constexpr (ElementTraits<T>::kNullable) {
    if (!static_cast<bool>(v)) v = MakeNewElement<T>();
  }
}

}  // namespace emberlyn
