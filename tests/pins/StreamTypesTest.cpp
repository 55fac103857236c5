// Stream-type and converter registries, per-pin type lists, operations and type matching.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "TestPins.h"

namespace kxtest {
namespace {

const rtl::TGUID KAlpha = IAlphaStream::IID;
const rtl::TGUID KBeta = IBetaStream::IID;
const rtl::TGUID KGamma = IGammaStream::IID;
const rtl::TGUID KUnregistered = RTL_GUID("{0A1F0000-0000-4000-8000-00000000FFFF}");

class TConverterA : public rtl::TObject {
  RTL_CLASS(TConverterA, rtl::TObject)
};
class TConverterB : public rtl::TObject {
  RTL_CLASS(TConverterB, rtl::TObject)
};
RTL_IMPLEMENT_CLASS(TConverterA)
RTL_IMPLEMENT_CLASS(TConverterB)

class StreamTypesTest : public ::testing::Test {
protected:
  // The registries are global, so they are emptied on both sides of each test; the exact entry
  // counts and indexes below rely on starting from nothing.
  void SetUp() override { KXClearStreamRegistries(); }
  void TearDown() override { KXClearStreamRegistries(); }
};

TEST_F(StreamTypesTest, RegistryNamesTypesAndKeepsHandlers) {
  static int Calls = 0;
  TKXGlobalSubmit Handler = [](TKXPin*, IKXStream*, PDataTypeID, IKXNotifyOperation*,
                               TKXNotifyState) -> TKXNotifyResult {
    ++Calls;
    return {nrDataChanged};
  };
  KXRegisterDefaultHandler(KBeta, Handler); // handler first: entry without a name
  EXPECT_EQ(KXGetStreamTypeFromID(KBeta), "");
  KXRegisterStream(KAlpha, "Alpha");
  KXRegisterStream(KBeta, "Beta");
  KXRegisterStream(KAlpha, "Alpha renamed");
  EXPECT_EQ(KXStreamTypes().size(), 2u);
  // Beta's entry was made by its handler, before Alpha's, and naming it later filled that same
  // entry: index 0, and two entries after four calls.
  EXPECT_EQ(_KXGetEntryIndex(KBeta), 0);
  EXPECT_EQ(KXGetDefaultHandler(KBeta), Handler); // renaming kept it

  // Three kinds of answer: a fixed text for the null ID, the latest name for a registered one, and
  // the GUID's own text for an unknown one. The entry that had only a handler gave an empty string
  // instead.
  struct {
    rtl::TGUID ID;
    const char* Name;
  } Names[] = {{KXNULLID, "NIL ID"},
               {KAlpha, "Alpha renamed"},
               {KBeta, "Beta"},
               {KUnregistered, "{0A1F0000-0000-4000-8000-00000000FFFF}"}};
  for (auto& N : Names)
    EXPECT_EQ(KXGetStreamTypeFromID(N.ID), N.Name);
  EXPECT_EQ(KXStreamTypes().size(), 2u); // looking up did not register
}

TEST_F(StreamTypesTest, ConverterForAPairIsReplacedNotAdded) {
  KXRegisterTypeConverter(KAlpha, KBeta, TConverterA::StaticClass());
  // The pair is directional: Beta to Alpha is an entry of its own. The third call finds Alpha to
  // Beta at index 0 and changes its class there, so this one stays at index 1.
  KXRegisterTypeConverter(KBeta, KAlpha, TConverterA::StaticClass());
  KXRegisterTypeConverter(KAlpha, KBeta, TConverterB::StaticClass());
  EXPECT_EQ(KXConverterTypes().size(), 2u);
  EXPECT_EQ(KXGetConverter(KAlpha, KBeta), TConverterB::StaticClass());
  EXPECT_EQ(_KXGetTypeConverterEntryIndex(KBeta, KAlpha), 1);
  EXPECT_EQ(KXGetConverter(KAlpha, KGamma), nullptr);
  EXPECT_EQ(_KXGetTypeConverterEntryIndex(KAlpha, KGamma), -1);
}

TEST_F(StreamTypesTest, PinTypeListKeepsPlacesAndOrdersCandidates) {
  TKXPinStreamType L;
  L.AddType(KAlpha, nullptr);
  L.AddType(KBeta, nullptr);
  L.AddType(KAlpha, nullptr); // already listed: keeps its place
  ASSERT_EQ(L.Count(), 2);
  EXPECT_EQ(L.GetID(0), KAlpha);
  L.SwapPosition(0, 1);
  EXPECT_EQ(L.GetID(0), KBeta);
  L.RemoveType(KGamma); // absent: nothing
  L.RemoveType(KBeta);
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetID(0), KAlpha);

  rtl::TOwned<TTestPin> Pin(rtl::Create<TTestPin>(nullptr));
  Pin->AddType(KGamma, nullptr);
  Pin->AddType(KAlpha, nullptr);
  TKXPinTypeRestricted Candidates;
  // Beta, Alpha, KUnregistered, Gamma becomes Gamma, Alpha, KUnregistered, Beta. The rest need not
  // keep their relative order: Beta starts ahead of KUnregistered and ends behind it, as if it had
  // traded places with Gamma.
  for (const auto& ID : {KBeta, KAlpha, KUnregistered, KGamma})
    Candidates.AddType(ID, nullptr);
  Pin->OrderStreamTypes(&Candidates);
  std::vector<rtl::TGUID> Order;
  for (int I = 0; I < Candidates.Count(); ++I)
    Order.push_back(Candidates.GetID(I));
  // The pin's own types first, in its order; the rest follow.
  EXPECT_EQ(Order, (std::vector<rtl::TGUID>{KGamma, KAlpha, KUnregistered, KBeta}));
  EXPECT_TRUE(Candidates.Ordered);
  // Puts Beta in front, out of the pin's order. Sorting again would bring Gamma back to the front,
  // so Beta staying there shows that an ordered list is left alone.
  Candidates.SwapPosition(0, 3);
  Pin->OrderStreamTypes(&Candidates); // already ordered: untouched
  EXPECT_EQ(Candidates.GetID(0), KBeta);
}

class TSender : public rtl::TObject {
public:
  TKXNotifyResult Send(IKXStream*, PDataTypeID, IKXNotifyOperation*, TKXNotifyState) {
    ++Sent;
    return {};
  }
  int Sent = 0;
};

TEST_F(StreamTypesTest, SubmitFunctionIsTheOwnOrTheDefaultHandler) {
  static TKXPin* HandledBy = nullptr;
  KXRegisterDefaultHandler(KBeta,
                           [](TKXPin* APin, IKXStream*, PDataTypeID, IKXNotifyOperation*,
                              TKXNotifyState) -> TKXNotifyResult {
                             HandledBy = APin;
                             return {nrDataChanged};
                           });
  // Declared before Pin, so destroyed after it: the pin holds a function bound to this object's
  // address.
  TSender Sender;
  rtl::TOwned<TTestPin> Pin(rtl::Create<TTestPin>(nullptr));
  Pin->AddType(KAlpha, TKXSubmit::Bind<&TSender::Send>(&Sender));
  Pin->AddType(KBeta, nullptr);
  Pin->AddType(KGamma, nullptr);

  EXPECT_FALSE(Pin->GetSubmitFunctionID(KXNULLID).Assigned());
  EXPECT_FALSE(Pin->GetSubmitFunctionID(KUnregistered).Assigned());
  auto Op = KXNewOperation();
  TKXSubmit Own = Pin->GetSubmitFunctionID(KAlpha);
  ASSERT_TRUE(Own.Assigned());
  Own(nullptr, &KAlpha, Op.Get(), {});
  EXPECT_EQ(Sender.Sent, 1);

  // Without its own function the type goes to the default handler of exactly that GUID.
  TKXSubmit Beta = Pin->GetSubmitFunctionID(KBeta);
  EXPECT_EQ(Beta(nullptr, &KBeta, Op.Get(), {}), TKXNotifyResult{nrDataChanged});
  EXPECT_EQ(HandledBy, Pin.get());
  // Gamma is listed but has neither its own function nor a default handler; the call still works
  // and returns an empty result.
  TKXSubmit Gamma = Pin->GetSubmitFunctionID(KGamma);
  EXPECT_EQ(Gamma(nullptr, &KGamma, Op.Get(), {}), TKXNotifyResult{});
}

TEST_F(StreamTypesTest, OperationIdsAreUniqueAcrossThreads) {
  constexpr int KPerThread = 2000;
  std::vector<uint32_t> Ids[2];
  std::thread T[2];
  for (int I = 0; I < 2; ++I)
    T[I] = std::thread([&, I] {
      for (int J = 0; J < KPerThread; ++J)
        Ids[I].push_back(KXNewOperation()->Instance()->OperationID());
    });
  for (auto& X : T)
    X.join();
  std::set<uint32_t> All(Ids[0].begin(), Ids[0].end());
  All.insert(Ids[1].begin(), Ids[1].end());
  EXPECT_EQ(All.size(), size_t(2 * KPerThread));
  EXPECT_LT(Ids[0].front(), Ids[0].back()); // ascending on one thread
}

TEST_F(StreamTypesTest, StateTypeMatchingFindsConvertersLatestFirst) {
  rtl::TOwned<TTestPin> Source(rtl::Create<TTestPin>(nullptr, ptState));
  Source->AddType(KBeta, nullptr);
  Source->AddType(KAlpha, nullptr);
  rtl::TOwned<TAlphaSink> Alpha(rtl::Create<TAlphaSink>(nullptr));
  rtl::TOwned<TGammaSink> Gamma(rtl::Create<TGammaSink>(nullptr));

  TKXConverterRef Conv;
  TKXFormatConverterClass Class = nullptr;
  // The last argument allows converters. Alpha is matched directly though Beta stands first in the
  // source's list; for the Gamma sink, allowing converters changes nothing while none is
  // registered.
  EXPECT_EQ(Source->FindConnectionID(Alpha.get(), Conv, Class, false), KAlpha);
  EXPECT_EQ(Source->FindConnectionID(Gamma.get(), Conv, Class, false), KXNULLID);
  EXPECT_EQ(Source->FindConnectionID(Gamma.get(), Conv, Class, true), KXNULLID);

  KXRegisterTypeConverter(KAlpha, KGamma, TConverterA::StaticClass());
  KXRegisterTypeConverter(KBeta, KGamma, TConverterB::StaticClass());
  // Both converters lead to Gamma, and the one registered last is expected. The returned ID is the
  // type on the source's side, Beta, not the Gamma that the sink takes.
  EXPECT_EQ(Source->FindConnectionID(Gamma.get(), Conv, Class, true), KBeta);
  EXPECT_EQ(Class, TConverterB::StaticClass());
  EXPECT_EQ(Source->FindConnectionID(Gamma.get(), Conv, Class, false), KXNULLID);
  // Converters serve sinks only.
  rtl::TOwned<TTestPin> StateTarget(rtl::Create<TTestPin>(nullptr, ptState));
  EXPECT_EQ(Source->FindConnectionID(StateTarget.get(), Conv, Class, true), KXNULLID);
}

TEST_F(StreamTypesTest, PinsAnswerTheirInterfacesWithoutCounting) {
  rtl::TOwned<TAlphaSink> Alpha(rtl::Create<TAlphaSink>(nullptr));
  void* Obj = nullptr;
  EXPECT_EQ(Alpha->RequestInterface(KAlpha, &Obj), rtl::S_OK);
  // Obj is untyped, so it is cast back to the interface asked for; the pin's own address may
  // differ, since a base class can sit at an offset.
  EXPECT_EQ(static_cast<IAlphaStream*>(Obj), static_cast<IAlphaStream*>(Alpha.get()));
  EXPECT_EQ(Alpha->RequestInterface(IKXStream::IID, &Obj), rtl::S_OK);
  EXPECT_EQ(Alpha->RequestInterface(KGamma, &Obj), rtl::E_NOINTERFACE);
  // Both calls answer 1, so interface references do not decide how long a pin lives; here TOwned
  // does, and the requests above need no matching release.
  EXPECT_EQ(Alpha->_AddRef(), 1);
  EXPECT_EQ(Alpha->_Release(), 1);
}

} // namespace
} // namespace kxtest
