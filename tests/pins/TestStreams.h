// Typed test pins that carry an integer: two stream kinds (Alpha, Gamma), a converter between
// them, and a component whose output follows its input.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "pins/KXFormatConverter.h"
#include "pins/KXPins.h"
#include "pins/KXSinkPin.h"
#include "pins/KXSourcePin.h"
#include "pins/KXStatePin.h"
#include "rtl/Rtti.h"

namespace kxtest {

using namespace kx;

struct IDataStream : IKXStream {
  virtual TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                       TKXNotifyState AState) = 0;
};
struct IAlphaData : IDataStream {
  static constexpr rtl::TGUID IID = RTL_GUID("{5D0C0000-0000-4000-8000-0000000000A1}");
};
struct IGammaData : IDataStream {
  static constexpr rtl::TGUID IID = RTL_GUID("{5D0C0000-0000-4000-8000-0000000000C1}");
};
struct IClockData : IDataStream {
  static constexpr rtl::TGUID IID = RTL_GUID("{5D0C0000-0000-4000-8000-0000000000D1}");
};

// An operation carrying one integer.
class TIntOperation : public TKXNotifyOperation {
  RTL_CLASS(TIntOperation, TKXNotifyOperation)
public:
  explicit TIntOperation(int AValue = 0) : Value(AValue) {}
  int Value;
};

// A source of integers offering the given stream kinds (the last one preferred).
class TIntSource : public TKXSourcePin {
  RTL_CLASS(TIntSource, TKXSourcePin)
public:
  TIntSource(rtl::TComponent* AOwner, std::vector<rtl::TGUID> ATypes, Integer AMax = -1);
  TIntSource(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
             std::vector<rtl::TGUID> ATypes);
  // Stores and sends.
  void Send(int AValue);
  std::atomic<int> Value{0};

private:
  TKXNotifyResult Submit(IKXStream* AHandler, PDataTypeID ADataTypeID,
                         IKXNotifyOperation* AOperation, TKXNotifyState AState);
};

// Delivers an operation to the handler's interface of the agreed type, as typed pins do.
class TDataRelay : public rtl::TObject {
public:
  TKXNotifyResult Submit(IKXStream* AHandler, PDataTypeID ADataTypeID,
                         IKXNotifyOperation* AOperation, TKXNotifyState AState) {
    void* Obj = nullptr;
    if (!AHandler || AHandler->QueryInterface(*ADataTypeID, &Obj) != rtl::S_OK)
      return {};
    return static_cast<IDataStream*>(Obj)->DispatchData(ADataTypeID, AOperation, AState);
  }
};

// What a test sink received.
struct TReceived {
  int Value;
  TKXNotifyState State;
};

// A sink taking one data kind, recording what arrives. Optional behaviour on each arrival.
class TIntSink : public TKXSinkPin, public IAlphaData {
  RTL_CLASS(TIntSink, TKXSinkPin)
public:
  explicit TIntSink(rtl::TComponent* AOwner) : TKXSinkPin(AOwner) {}
  TIntSink(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& ALock) : TKXSinkPin(AOwner, ALock) {}
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState AState) override;
  std::vector<int> Values();
  std::vector<TReceived> Received();
  size_t Count();
  void Clear();

  std::function<void(TIntSink*, int)> OnData; // runs after recording
  bool ReportChanged = false;
  static void RegisterMembers(rtl::TClassBuilder<TIntSink>& C) { C.Interface<IAlphaData>(); }

private:
  std::mutex FGuard;
  std::vector<TReceived> FReceived;
};

class TGammaIntSink : public TKXSinkPin, public IGammaData {
  RTL_CLASS(TGammaIntSink, TKXSinkPin)
public:
  explicit TGammaIntSink(rtl::TComponent* AOwner) : TKXSinkPin(AOwner) {}
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState) override {
    if (auto* Op = rtl::ObjectCast<TIntOperation>(AOperation->Instance())) {
      std::lock_guard Lock(FGuard); // threaded tests send to it from several threads
      Values.push_back(Op->Value);
    }
    return {};
  }
  std::vector<int> Values;
  static void RegisterMembers(rtl::TClassBuilder<TGammaIntSink>& C) { C.Interface<IGammaData>(); }

private:
  std::mutex FGuard;
};

// A state pin sharing Alpha integers, recording what the other members deliver.
class TIntStatePin : public TKXStatePin, public IAlphaData {
  RTL_CLASS(TIntStatePin, TKXStatePin)
public:
  explicit TIntStatePin(rtl::TComponent* AOwner);
  KX_PIN_STREAM_FORWARDS
  // Stores and sends to the other members.
  void Send(int AValue);
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState AState) override;
  std::vector<int> Values();
  std::vector<TReceived> Received();
  void Clear();

  std::atomic<int> Value{0};
  std::function<void(TIntStatePin*, int)> OnData; // runs after recording
  // Runs when the pin is asked its type towards AOtherPin, before answering.
  std::function<void(TKXBasicPin* AOtherPin)> OnAskType;
  TGUID GetStateSubmitID(TKXBasicPin* AOtherPin) override;
  static void RegisterMembers(rtl::TClassBuilder<TIntStatePin>& C) { C.Interface<IAlphaData>(); }

private:
  TKXNotifyResult Submit(IKXStream* AHandler, PDataTypeID ADataTypeID,
                         IKXNotifyOperation* AOperation, TKXNotifyState AState);
  std::mutex FGuard;
  std::vector<TReceived> FReceived;
};

// Turns Alpha integers into Gamma integers times ten.
class TAlphaToGamma : public TKXFormatConverter {
  RTL_CLASS(TAlphaToGamma, TKXFormatConverter)
public:
  explicit TAlphaToGamma(rtl::TComponent* AOwner = nullptr);
  ~TAlphaToGamma() override;
  static std::atomic<int> Alive;
};

// A component whose output is computed from its input and whose output type follows it.
class TFollower : public rtl::TComponent {
  RTL_CLASS(TFollower, rtl::TComponent)
public:
  explicit TFollower(rtl::TComponent* AOwner);
  void BeforeDestruction() override;
  TIntSink* Input = nullptr;
  TIntSource* Output = nullptr;
};

} // namespace kxtest
