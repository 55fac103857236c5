/*
 * Holds a font size of at least 1 and calls Changed only when it differs. Assign uses SetSize too,
 * so copying an equal size stays silent.
 */
#include "Font.h"

#include "rtl/Rtti.h"

namespace ui {

void TFont::SetSize(float AValue) {
  if (!(AValue >= 1)) // NaN too
    AValue = 1;
  if (AValue == FSize)
    return;
  FSize = AValue;
  Changed();
}

void TFont::Assign(rtl::TPersistent* ASource) {
  if (auto* S = rtl::ObjectCast<TFont>(ASource)) {
    SetSize(S->FSize);
    return;
  }
  inherited::Assign(ASource);
}

void TFont::RegisterMembers(rtl::TClassBuilder<TFont>& C) {
  C.Published("Size", &TFont::Size, &TFont::SetSize).DefaultValue(TFont::DefaultSize);
}

RTL_IMPLEMENT_CLASS(TFont)

} // namespace ui
