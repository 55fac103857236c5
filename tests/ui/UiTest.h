// Helpers of the GUI tests: properties by dotted path, bounded waits, and a form to put controls
// on.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "rtl/Rtti.h"
#include "ui/Controls.h"
#include "ui/detail/PropertyPath.h"

namespace uitest {

inline rtl::TValue GetPath(rtl::TObject* AInstance, std::string_view APath) {
  const auto T = ui::detail::ResolvePropertyPath(AInstance, APath);
  if (!T)
    throw rtl::EPropertyError("no property " + rtl::String(APath));
  return T.Property->GetValue(T.Instance);
}

inline void SetPath(rtl::TObject* AInstance, std::string_view APath, const rtl::TValue& AValue) {
  const auto T = ui::detail::ResolvePropertyPath(AInstance, APath);
  if (!T)
    throw rtl::EPropertyError("no property " + rtl::String(APath));
  T.Property->SetValue(T.Instance, AValue);
}

inline void Invoke(rtl::TObject* AInstance, const char* AMethod) {
  const rtl::TRttiMethod* M = AInstance->ClassType()->FindMethod(AMethod);
  ASSERT_NE(M, nullptr) << AMethod;
  M->Invoke(AInstance, {});
}

// Processes events until APredicate holds or ATimeoutMs pass; the predicate's last answer.
template <class F>
bool WaitFor(F APredicate, int ATimeoutMs = 5000) {
  return QTest::qWaitFor(APredicate, ATimeoutMs);
}

// A shown form, freed after the test; controls made with Make are owned by it and placed on it.
class TFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form.reset(rtl::Create<ui::TForm>(nullptr));
    Form->SetClientWidth(300);
    Form->SetClientHeight(200);
    Form->Show();
  }
  template <class T>
  T* Make(const char* AName = "") {
    T* C = rtl::Create<T>(Form.get());
    C->SetName(AName);
    C->SetParent(Form.get());
    return C;
  }
  rtl::TOwned<ui::TForm> Form;
};

} // namespace uitest
