// The Qt peer: a sender object with a float signal, and receiver objects whose slot stores the
// value and counts. Connected with Qt::DirectConnection, so an emit calls every slot in place.
#pragma once

#include <QObject>

#include <cstdint>

namespace kxbench {

class TQtFloatSender : public QObject {
  Q_OBJECT
Q_SIGNALS:
  void ValueChanged(float AValue);
};

class TQtFloatReceiver : public QObject {
  Q_OBJECT
public Q_SLOTS:
  void Receive(float AValue) {
    FValue = AValue;
    ++FCount;
  }

public:
  float FValue = 0;
  uint64_t FCount = 0;
};

} // namespace kxbench
