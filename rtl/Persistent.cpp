/*
 * Supplies the default assignment protocol: the destination asks the source to copy itself, and a
 * source that cannot do so has the destination raise the error.
 */
#include "Persistent.h"

#include "Rtti.h"

namespace rtl {

void TPersistent::Assign(TPersistent* ASource) {
  if (ASource)
    ASource->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* ADest) { ADest->AssignError(this); }

void TPersistent::DefineProperties(TFiler*) {}

void TFiler::DefineBinaryProperty(const String&, TStreamProc, TStreamProc, bool) {}

String TPersistent::GetNamePath() const { return ClassName(); }

// A null source is reported as nil, as in "Cannot assign nil to a TPersistent".
void TPersistent::AssignError(TPersistent* ASource) const {
  throw EConvertError("Cannot assign " + (ASource ? "a " + ASource->ClassName() : String("nil")) +
                      " to a " + ClassName());
}

RTL_IMPLEMENT_CLASS(TPersistent)
RTL_IMPLEMENT_CLASS(TFiler)

} // namespace rtl
