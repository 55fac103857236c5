// The framework's exception classes. Everything the framework raises derives from Exception.
#pragma once

#include <exception>
#include <utility>

#include "Types.h"

namespace rtl {

// Holds a message as a String and gives out the same text through what(), so code that catches
// std::exception can show it too. The pointer from what() points into the object and dies with it.
// The classes below add no members: a handler tells them apart by type alone.
class Exception : public std::exception {
public:
  explicit Exception(String AMessage) : FMessage(std::move(AMessage)) {}
  const String& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  String FMessage;
};

// Inherits the base's constructors, so each class is built from a message; the semicolon is left
// to the line that uses the macro.
#define RTL_DECLARE_EXCEPTION(Name, Base)                                                          \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
  }

RTL_DECLARE_EXCEPTION(EFilerError, Exception);
RTL_DECLARE_EXCEPTION(EReadError, EFilerError);
RTL_DECLARE_EXCEPTION(EWriteError, EFilerError);
RTL_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
RTL_DECLARE_EXCEPTION(EListError, Exception);
RTL_DECLARE_EXCEPTION(EConvertError, Exception);
RTL_DECLARE_EXCEPTION(EComponentError, Exception);
RTL_DECLARE_EXCEPTION(EPropertyError, Exception);
RTL_DECLARE_EXCEPTION(EInvocationError, Exception);
RTL_DECLARE_EXCEPTION(EAbstractError, Exception);

} // namespace rtl
