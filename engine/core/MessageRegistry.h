#pragma once
// Methods that can be called on components by name (messages from the phone layer, SendMessage).
// Only what is registered here can be called; everything else is unreachable by name.
//
//   engine::MessageRegistry::Register<SdkCallback>("OnLogin", &SdkCallback::OnLogin);
//
// A registration for a class answers for that class and its subclasses.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Component;

class MessageRegistry {
 public:
  using Invoker = std::function<bool(Component*, const std::string&)>;  // false: not this class

  // fn is a member function of T taking the argument text (by value or const reference) or nothing.
  template <class T, class Fn>
  static void Register(std::string method, Fn T::*fn) {
    Add(std::move(method), [fn](Component* c, const std::string& arg) {
      auto* t = dynamic_cast<T*>(c);
      if (!t) return false;
      if constexpr (std::is_invocable_v<decltype(fn), T*, const std::string&>)
        (t->*fn)(arg);
      else
        (t->*fn)();
      return true;
    });
  }
  // Generic form: the invoker returns false when the component is not of its class.
  static void Add(std::string method, Invoker invoker);
  static void Unregister(std::string_view method);  // every class's entry under that name
  static bool Has(std::string_view method);
  // Calls the method on c if c's class registered it; returns whether it answered.
  static bool Invoke(Component* c, std::string_view method, const std::string& arg);
};

}  // namespace engine
