// The value holder's conversion table and string forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Rtti.h"
#include "rtl/SysUtils.h"
#include "rtl/Value.h"

namespace {

// Runs TValue conversions, object and method values, and the number and text routines of SysUtils
// against known results. Conversions go through Cast or a typed accessor, and a refused one must
// raise EConvertError. Float text is checked twice: against literals that pin down the format, and
// against the C library's digits over a seeded random set, where DigitsAndExponent first brings
// both spellings to one comparable form. The enumeration declared here gives the tests a type with
// named ordinals.
enum class TColorKind { ckNone, ckSolid, ckGradient };

} // namespace

// The names stand in ordinal order, so ckNone is 0, ckSolid 1 and ckGradient 2. The conversion
// table relies on this when it turns ordinal 1 into "ckSolid".
RTL_DECLARE_ENUM_TYPE(TColorKind, "TColorKind", "ckNone", "ckSolid", "ckGradient");

namespace {

using rtl::TValue;

// Each row converts one value to one target; Expected is the string form of the result, or
// nullptr when the conversion must raise EConvertError.
struct TCastCase {
  const char* Name;
  TValue Source;
  const rtl::TTypeInfo* Target;
  const char* Expected;
};

TEST(ValueTest, ConversionTable) {
  const auto* Int = rtl::TypeInfoOf<int32_t>();
  const auto* I64 = rtl::TypeInfoOf<int64_t>();
  const auto* Byte = rtl::TypeInfoOf<uint8_t>();
  const auto* Sgl = rtl::TypeInfoOf<float>();
  const auto* Ext = rtl::TypeInfoOf<long double>();
  const auto* Str = rtl::TypeInfoOf<rtl::String>();
  const auto* Bool = rtl::BooleanType();
  const auto* Kind = rtl::TypeInfoOf<TColorKind>();
  const auto* Comp = rtl::TypeInfoOf<rtl::TComponent*>();
  // Rows sit on the edges of what is allowed. 2147483647 is the largest int32_t and passes,
  // 2147483648 does not; 256 is one past a byte; ordinal 3 is one past ckGradient. A float never
  // becomes an ordinal here, not even the whole 1.0, and text is not parsed into numbers, though
  // it is matched against enumeration names. 0.1 narrowed to a single shows as 0.100000001490116,
  // the nearest value a single can hold.
  const TCastCase Cases[] = {
      {"empty to integer", TValue(), Int, "0"},
      {"empty to string", TValue(), Str, ""},
      {"empty to boolean", TValue(), Bool, "False"},
      {"integer to int64", TValue(int32_t(-7)), I64, "-7"},
      {"int64 in range to integer", TValue(int64_t(2147483647)), Int, "2147483647"},
      {"int64 out of range to integer", TValue(int64_t(2147483648LL)), Int, nullptr},
      {"integer out of byte range", TValue(int32_t(256)), Byte, nullptr},
      {"integer to extended", TValue(int32_t(3)), Ext, "3"},
      {"single to extended", TValue(45.0f), Ext, "45"},
      {"extended to single rounds", TValue(0.1L), Sgl, "0.100000001490116"},
      {"extended to integer", TValue(1.0L), Int, nullptr},
      {"string to integer", TValue("12"), Int, nullptr},
      {"string to float", TValue("1.5"), Ext, nullptr},
      {"boolean to integer", TValue(true), Int, "1"},
      {"integer to boolean", TValue(int32_t(2)), Bool, "True"},
      {"float to boolean", TValue(1.0), Bool, nullptr},
      {"anything to string", TValue(true), Str, "True"},
      {"float to string", TValue(12.5), Str, "12.5"},
      {"name to enumeration", TValue("ckGradient"), Kind, "ckGradient"},
      {"unknown name to enumeration", TValue("ckPlaid"), Kind, nullptr},
      {"ordinal to enumeration", TValue(int32_t(1)), Kind, "ckSolid"},
      {"ordinal out of enumeration", TValue(int32_t(3)), Kind, nullptr},
      {"nil object to component", TValue(static_cast<rtl::TObject*>(nullptr)), Comp, "(nil)"},
      {"string to object", TValue("x"), Comp, nullptr},
      {"integer to method", TValue(int32_t(0)), rtl::MethodType(), nullptr},
  };
  for (const TCastCase& C : Cases) {
    // Only a null pointer means failure. The row "empty to string" expects "", which is a valid
    // pointer and so takes the success branch.
    if (C.Expected) {
      TValue R;
      ASSERT_NO_THROW(R = C.Source.Cast(C.Target)) << C.Name;
      // The result must carry the target type, not just print the right text: an empty value cast
      // to integer is a real int32_t 0.
      EXPECT_EQ(R.TypeInfo(), C.Target) << C.Name;
      EXPECT_EQ(R.AsString(), C.Expected) << C.Name;
    } else {
      EXPECT_THROW(C.Source.Cast(C.Target), rtl::EConvertError) << C.Name;
    }
  }
}

TEST(ValueTest, ObjectsConvertOnlyToTheirClassAndAncestors) {
  rtl::TOwned<rtl::TComponent> C(rtl::Create<rtl::TComponent>(nullptr));
  TValue V(C.get());
  EXPECT_EQ(V.TypeInfo()->ClassType, rtl::TComponent::StaticClass());
  EXPECT_EQ(V.AsObject(), C.get());
  EXPECT_EQ(V.AsString(), "(TComponent)");
  // Going up to an ancestor keeps the same object pointer. Going down is decided by the object's
  // class, so the plain TPersistent below is refused as a component.
  EXPECT_EQ(V.Cast(rtl::TypeInfoOf<rtl::TPersistent*>()).AsObject(), C.get());
  rtl::TOwned<rtl::TPersistent> P(rtl::Create<rtl::TPersistent>());
  EXPECT_THROW(TValue(P.get()).Cast(rtl::TypeInfoOf<rtl::TComponent*>()), rtl::EConvertError);
  EXPECT_THROW(TValue(int32_t(1)).AsObject(), rtl::EConvertError);
}

TEST(ValueTest, TypedAccessorsAndNamedTypes) {
  EXPECT_EQ(TValue(int64_t(5)).AsType<int16_t>(), 5);
  // 0.5 is a power of two and exact in both types, so plain equality is enough.
  EXPECT_EQ(TValue(0.5f).AsExtended(), 0.5L);
  EXPECT_EQ(TValue("abc").AsType<rtl::String>(), "abc");
  EXPECT_EQ(TValue("ckSolid").AsType<TColorKind>(), TColorKind::ckSolid);
  EXPECT_EQ(TValue::From(TColorKind::ckGradient).AsString(), "ckGradient");
  EXPECT_THROW(TValue("1").AsInteger(), rtl::EConvertError);
  // A fraction is refused rather than rounded or cut off.
  EXPECT_THROW(TValue(2.5).AsInt64(), rtl::EConvertError);

  const TValue DT = TValue::FromDateTime(rtl::EncodeDateTime(2026, 12, 16, 9, 30));
  EXPECT_EQ(DT.TypeInfo(), rtl::DateTimeType());
  EXPECT_EQ(DT.AsString(), "2026-12-16 09:30:00");
  // A plain float becomes a date-time with its number unchanged.
  EXPECT_DOUBLE_EQ(TValue(46372.25L).Cast(rtl::DateTimeType()).AsDateTime(), 46372.25);

  // Casting to a named type keeps that name in the result, so "Real" and "TCaption" stay distinct
  // from the types they are built on.
  EXPECT_EQ(TValue(int32_t(1)).Cast(rtl::RealType()).TypeInfo()->Name, "Real");
  EXPECT_EQ(TValue("x").Cast(rtl::CaptionType()).TypeInfo()->Name, "TCaption");
  EXPECT_TRUE(TValue().IsEmpty());
  EXPECT_EQ(TValue().ToString(), "(empty)");
  EXPECT_EQ(TValue(int32_t(3)), TValue(int32_t(3)));
  // Equality covers the type as well as the number: an int32_t 3 is not an int64_t 3.
  EXPECT_FALSE(TValue(int32_t(3)) == TValue(int64_t(3)));
}

TEST(ValueTest, MethodsKeepTheirSignature) {
  using TIntEvent = rtl::TClosure<int(int)>;
  // An unassigned event still has its full type, which is why the cast to another signature below
  // fails although there is no method to call.
  const TValue Notify = TValue::From(rtl::TNotifyEvent());
  EXPECT_EQ(Notify.TypeInfo()->Name, "TNotifyEvent");
  EXPECT_FALSE(Notify.AsMethod().Assigned());
  // An untyped TMethod converts to any method type; a typed one only to its own signature.
  EXPECT_NO_THROW(TValue(rtl::TMethod{}).Cast(rtl::TypeInfoOf<rtl::TNotifyEvent>()));
  const auto* Other = rtl::MakeMethodType("TIntEvent", typeid(TIntEvent::TSignature));
  EXPECT_THROW(Notify.Cast(Other), rtl::EConvertError);
}

// The significant digits (without trailing zeros) and the decimal exponent of the first digit,
// from either the general format or the C library's d.ddde+x.
static std::pair<std::string, int> DigitsAndExponent(const std::string& AText) {
  std::string Digits;
  // Point counts the digits seen before the decimal point; -1 means no point has been met.
  int Point = -1, Exp = 0;
  size_t I = 0;
  // The sign is dropped here, so callers compare magnitudes only.
  for (; I < AText.size() && AText[I] != 'E' && AText[I] != 'e'; ++I)
    if (AText[I] == '.')
      Point = int(Digits.size());
    else if (AText[I] != '-')
      Digits += AText[I];
  // stoi accepts both the bare "20" of E20 and the signed "+20" of e+20.
  if (I < AText.size())
    Exp = std::stoi(AText.substr(I + 1));
  if (Point < 0)
    Point = int(Digits.size());
  size_t Lead = 0;
  // One digit is kept even if all are zeros, so the result is never empty for numeric text.
  while (Lead + 1 < Digits.size() && Digits[Lead] == '0')
    ++Lead;
  Digits.erase(0, Lead);
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();
  // For "0.00012345" the digits are 000012345 with Point 1 and Lead 4, giving 12345 and 0 + 1 - 1
  // - 4 = -4. The C form 1.23450000000000e-04 has Point 1, Lead 0 and Exp -4, which gives the same
  // pair.
  return {Digits, Exp + Point - 1 - int(Lead)};
}

// Every value's digits are the correctly rounded 15 of the C library, whichever way they were
// found: whole numbers, short fractions, singles widened, large and tiny magnitudes, subnormals.
TEST(FloatToStrTest, DigitsAreTheCorrectlyRoundedFifteen) {
  rtl::TFormatSettings Dot{'.'};
  // The fixed seed makes the sequence the same in each run, so a failing value can be found again.
  std::mt19937_64 Random(42);
  std::vector<double> Values;
  for (int I = 0; I < 4000; ++I) {
    Values.push_back(double(int64_t(Random() % 2000001) - 1000000));  // whole
    // Sixty-fourths are exact in binary and need at most six decimals, as in 1/64 = 0.015625.
    Values.push_back(double(int64_t(Random() % 20001) - 10000) / 64); // short fraction
    // The shift leaves 53 bits, which a double holds exactly; scaling by 2^-40 puts the value
    // below 8192, and the cast then rounds it to a single.
    Values.push_back(double(static_cast<float>(std::ldexp(double(Random() >> 11), -40))));
    Values.push_back(std::bit_cast<double>(Random())); // anything
  }
  Values.push_back(std::numeric_limits<double>::min());
  Values.push_back(std::numeric_limits<double>::max());
  Values.push_back(std::numeric_limits<double>::denorm_min() * 3); // subnormals: fewer digits
  Values.push_back(std::numeric_limits<double>::denorm_min() * 1000);
  for (const double V : Values) {
    // Random bit patterns include NaN and infinity, which have no digits to compare. Their text
    // and that of zero are checked in the next test.
    if (!std::isfinite(V) || V == 0)
      continue;
    char Ref[64];
    // One digit before the point and 14 after it make the fifteen significant digits.
    std::snprintf(Ref, sizeof Ref, "%.14e", V);
    ASSERT_EQ(DigitsAndExponent(rtl::FloatToStr(V, Dot)), DigitsAndExponent(Ref)) << Ref;
  }
}

TEST(FloatToStrTest, GeneralFormatWithFifteenDigits) {
  rtl::TFormatSettings Dot{'.'}, Comma{','};
  // The rows mark where the format switches. 0.0001 is written out while 0.00001 becomes 1E-5, and
  // fifteen whole digits are written out while 1234567890123456 is rounded to 1.23456789012346E15.
  // Negative zero loses its sign.
  struct {
    long double Value;
    const char* Text;
  } Cases[] = {
      {static_cast<long double>(0.1f), "0.100000001490116"},
      {0.1L, "0.1"},
      {12.5L, "12.5"},
      {1e20L, "1E20"},
      {1.5e-5L, "1.5E-5"},
      {0.0001L, "0.0001"},
      {1e-5L, "1E-5"},
      {-42.0L, "-42"},
      {0.0L, "0"},
      {-0.0L, "0"},
      {45.0L, "45"},
      {123456789012345.0L, "123456789012345"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {999999999999999.0L, "999999999999999"},
      {100.0L, "100"},
      {0.00012345L, "0.00012345"},
      {-2.5e-7L, "-2.5E-7"},
      {1e308L, "1E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {1e4000L, "1E4000"}, // beyond double: the long double path
      {-1.5e-4000L, "-1.5E-4000"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (auto& C : Cases)
    EXPECT_EQ(rtl::FloatToStr(C.Value, Dot), C.Text) << double(C.Value);
  // The separator follows the settings in the plain and the exponent form alike.
  EXPECT_EQ(rtl::FloatToStr(12.5L, Comma), "12,5");
  EXPECT_EQ(rtl::FloatToStr(1.5e-5L, Comma), "1,5E-5");
}

TEST(SysUtilsTest, TextToNumbers) {
  struct {
    const char* Text;
    bool Ok;
    // The whole text has to be a number in range: a trailing letter, a leading blank, a lone sign
    // or nothing at all is refused, and so is 2147483648, one past the largest int32_t.
    int32_t Value;
  } Ints[] = {{"0", true, 0},           {"-17", true, -17},
              {"+5", true, 5},          {"2147483647", true, 2147483647},
              {"2147483648", false, 0}, {"", false, 0},
              {"12a", false, 0},        {" 1", false, 0},
              {"-", false, 0}};
  for (auto& C : Ints) {
    // No row expects -99, so a call that reports success without storing a number is caught.
    int32_t V = -99;
    EXPECT_EQ(rtl::TryStrToInt(C.Text, V), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.Text;
    }
  }
  long double F = 0;
  EXPECT_TRUE(rtl::TryStrToFloat("1,5", F, rtl::TFormatSettings{','}));
  EXPECT_EQ(F, 1.5L);
  // Only the separator of the given settings counts, so a point fails where a comma is set.
  EXPECT_FALSE(rtl::TryStrToFloat("1.5", F, rtl::TFormatSettings{','}));
  EXPECT_FALSE(rtl::TryStrToFloat("nan", F));
  EXPECT_TRUE(rtl::SameText("TCustomForm", "tcustomFORM"));
  EXPECT_FALSE(rtl::SameText("Form", "Form1"));
}

} // namespace
