/*
 * Walks a dotted path name by name, reading each property but the last to get the object on which
 * the next name is looked up.
 */
#include "PropertyPath.h"

#include "rtl/Rtti.h"

namespace ui::detail {

namespace {
const rtl::TRttiProperty* FindVisible(rtl::TObject* AInstance, std::string_view AName) {
  for (const rtl::TRttiProperty* P : AInstance->ClassType()->GetProperties())
    if (P->IsPublicOrPublished() && P->Name() == AName)
      return P;
  return nullptr;
}
} // namespace

TPropertyTarget ResolvePropertyPath(rtl::TObject* AInstance, std::string_view APath) {
  if (!AInstance || APath.empty())
    return {};
  for (;;) {
    const size_t Dot = APath.find('.');
    const rtl::TRttiProperty* P = FindVisible(AInstance, APath.substr(0, Dot));
    if (!P)
      return {};
    if (Dot == std::string_view::npos)
      return {AInstance, P};
    // The last name has already returned unread, so a write-only or non-object property can still
    // be the target.
    if (P->PropertyType()->Kind != rtl::TTypeKind::tkClass || !P->IsReadable())
      return {};
    AInstance = P->GetValue(AInstance).AsObject();
    if (!AInstance)
      return {};
    // With "Fill.Color" Dot is 4, so dropping 5 characters leaves "Color".
    APath.remove_prefix(Dot + 1);
  }
}

} // namespace ui::detail
