/*
 * Goes through the components the root owns and looks each one's name up among the public
 * properties of the root's class.
 */
#include "FormFields.h"

#include "rtl/Rtti.h"
#include "rtl/TypeInfo.h"

void KXAssignComponentFields(rtl::TComponent* ARoot) {
  for (int I = 0; I < ARoot->ComponentCount(); ++I) {
    rtl::TComponent* C = ARoot->Components(I);
    const rtl::TRttiProperty* P = ARoot->ClassType()->FindPublicProperty(C->Name());
    if (!P || !P->IsWritable() || P->PropertyType()->Kind != rtl::TTypeKind::tkClass)
      continue;
    // May be null, in which case the field is left alone.
    const rtl::TClass FieldClass = P->PropertyType()->ClassType;
    if (FieldClass && C->InheritsFrom(FieldClass))
      P->SetValue(ARoot, rtl::TValue::FromObject(P->PropertyType(), C));
  }
}
