// TSubObject: a persistent object held by a property of another object (a control's Position,
// Font or Fill). It names its holder as owner and tells the holder of every change through
// OnChange, so that the holder can move or repaint its widget.
#pragma once

#include "rtl/Persistent.h"

namespace ui {

class TSubObject : public rtl::TPersistent {
  RTL_CLASS(TSubObject, rtl::TPersistent)
public:
  explicit TSubObject(rtl::TPersistent* AOwner = nullptr) : FOwner(AOwner) {}

  rtl::TPersistent* GetOwner() const override { return FOwner; }
  rtl::String GetNamePath() const override;

  // Called after each change, on the thread that made it. The holder sets it once; it is not a
  // stored property.
  rtl::TNotifyEvent OnChange;

protected:
  void Changed() {
    if (OnChange.Assigned())
      OnChange(this);
  }

private:
  rtl::TPersistent* FOwner;
};

} // namespace ui
