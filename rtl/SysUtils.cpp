#include "SysUtils.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace rtl {

namespace {
TFormatSettings ReadLocaleSettings() {
  TFormatSettings S;
  // Ask the environment's locale without changing the process's own C locale, which the rest of
  // the program may rely on for parsing.
  if (locale_t L = newlocale(LC_NUMERIC_MASK, "", nullptr)) {
    const char* Point = nl_langinfo_l(RADIXCHAR, L);
    if (Point && Point[0] && !Point[1])
      S.DecimalSeparator = Point[0];
    freelocale(L);
  }
  return S;
}
} // namespace

const TFormatSettings& FormatSettings() {
  static const TFormatSettings Settings = ReadLocaleSettings();
  return Settings;
}

String IntToStr(int64_t AValue) { return std::to_string(AValue); }
String UIntToStr(uint64_t AValue) { return std::to_string(AValue); }

namespace {
// The general format of the 15 digits in Buf (d.dddddddddddddde[+-]x, as %.14e writes them).
String FormatScientificDigits(const char* Buf, const TFormatSettings& ASettings);

// 15 significant digits of a finite non-zero double, correctly rounded as the C library does it,
// through to_chars, which gives the same digits (ties to even) at a fraction of the cost. In
// double arithmetic only: this runs for every value a float-to-string converter passes on.
String FormatDouble(double AValue, const TFormatSettings& ASettings) {
  char Buf[64];
  // Whole numbers of up to 15 digits (counters, positions, most values a converter passes on)
  // are their own 15 significant digits.
  if (std::fabs(AValue) < 1e15) {
    const auto Whole = static_cast<int64_t>(AValue);
    if (static_cast<double>(Whole) == AValue) {
      const auto R = std::to_chars(Buf, Buf + sizeof Buf, Whole);
      return String(Buf, R.ptr);
    }
  }
  // The shortest digits that read back as a normal double are those 15 digits when there are
  // at most 15 of them (it carries almost 16 digits, so they lie within a tenth of a unit of the
  // 15th digit of the value): short fractions take that much cheaper way. Subnormals carry fewer
  // digits and always take the rounding.
  const bool Normal = std::fpclassify(AValue) == FP_NORMAL;
  auto R = std::to_chars(Buf, Buf + sizeof Buf - 1, AValue, std::chars_format::scientific);
  int Significant = 0;
  for (const char* Q = Buf; Q < R.ptr && *Q != 'e'; ++Q)
    Significant += *Q >= '0' && *Q <= '9';
  if (!Normal || Significant > 15)
    R = std::to_chars(Buf, Buf + sizeof Buf - 1, AValue, std::chars_format::scientific, 14);
  *R.ptr = '\0';
  return FormatScientificDigits(Buf, ASettings);
}
} // namespace

namespace {
// The text of a value that has no digits to format, or nullptr.
template <class F>
const char* TextWithoutDigits(F AValue) {
  if (std::isnan(AValue))
    return "NAN";
  if (std::isinf(AValue))
    return AValue < 0 ? "-INF" : "INF";
  return AValue == 0 ? "0" : nullptr;
}
} // namespace

String FloatToStr(double AValue, const TFormatSettings& ASettings) {
  if (const char* Text = TextWithoutDigits(AValue))
    return Text;
  return FormatDouble(AValue, ASettings);
}

String FloatToStr(long double AValue, const TFormatSettings& ASettings) {
  if (const char* Text = TextWithoutDigits(AValue))
    return Text;
  // Every float and double, and most values, are doubles too.
  const double AsDouble = static_cast<double>(AValue);
  if (static_cast<long double>(AsDouble) == AValue)
    return FormatDouble(AsDouble, ASettings);
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.14Le", AValue);
  return FormatScientificDigits(Buf, ASettings);
}

namespace {
String FormatScientificDigits(const char* Buf, const TFormatSettings& ASettings) {
  // Assembled in a buffer and made a string once: this runs for every value a float-to-string
  // converter passes on.
  const char* P = Buf;
  char Out[64];
  size_t Len = 0;
  auto Put = [&](char C) { Out[Len++] = C; };
  auto PutAll = [&](std::string_view S) {
    std::memcpy(Out + Len, S.data(), S.size());
    Len += S.size();
  };
  if (*P == '-') {
    Put('-');
    ++P;
  }
  char Digits[40];
  int N = 0;
  for (; *P && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9' && N < int(sizeof Digits))
      Digits[N++] = *P;
  // value = d.ddd * 10^Exp10; the exponent has a sign and at most five digits.
  int Exp10 = 0;
  if (*P == 'e') {
    ++P;
    const bool Negative = *P == '-';
    if (*P == '-' || *P == '+')
      ++P;
    for (; *P >= '0' && *P <= '9'; ++P)
      Exp10 = Exp10 * 10 + (*P - '0');
    if (Negative)
      Exp10 = -Exp10;
  }
  while (N > 1 && Digits[N - 1] == '0')
    --N;
  const std::string_view D(Digits, size_t(N));
  const char Separator = ASettings.DecimalSeparator;

  // With the value written as 0.d1d2... * 10^E, E = Exp10 + 1.
  const int E = Exp10 + 1;
  if (E >= -3 && E <= 15) {
    if (E > 0) {
      if (N <= E) {
        PutAll(D);
        for (int I = N; I < E; ++I)
          Put('0');
      } else {
        PutAll(D.substr(0, size_t(E)));
        Put(Separator);
        PutAll(D.substr(size_t(E)));
      }
    } else {
      Put('0');
      Put(Separator);
      for (int I = 0; I < -E; ++I)
        Put('0');
      PutAll(D);
    }
  } else {
    Put(D[0]);
    if (N > 1) {
      Put(Separator);
      PutAll(D.substr(1));
    }
    Put('E');
    const auto R = std::to_chars(Out + Len, Out + sizeof Out, E - 1);
    Len = size_t(R.ptr - Out);
  }
  return String(Out, Len);
}
} // namespace

namespace {
template <class T>
bool TryStrToIntT(std::string_view AText, T& AValue) {
  const char* First = AText.data();
  const char* Last = First + AText.size();
  if (First != Last && *First == '+')
    ++First;
  T V{};
  auto [Ptr, Ec] = std::from_chars(First, Last, V, 10);
  if (Ec != std::errc() || Ptr != Last || First == Last)
    return false;
  AValue = V;
  return true;
}
} // namespace

bool TryStrToInt(std::string_view AText, int32_t& AValue) { return TryStrToIntT(AText, AValue); }
bool TryStrToInt64(std::string_view AText, int64_t& AValue) { return TryStrToIntT(AText, AValue); }

bool TryStrToFloat(std::string_view AText, long double& AValue, const TFormatSettings& ASettings) {
  if (AText.empty() || AText.size() > 256)
    return false;
  String Text(AText);
  for (char& C : Text) {
    if (C == ASettings.DecimalSeparator)
      C = '.';
    else if (C == '.' && ASettings.DecimalSeparator != '.')
      return false;
    else if (!(std::isdigit(static_cast<unsigned char>(C)) || C == '+' || C == '-' || C == 'e' ||
               C == 'E'))
      return false;
  }
  // strtold follows the C locale, which the framework leaves at "C".
  char* End = nullptr;
  long double V = std::strtold(Text.c_str(), &End);
  if (End != Text.c_str() + Text.size())
    return false;
  AValue = V;
  return true;
}

namespace {
// Days from 0000-03-01 style civil calendar (proleptic Gregorian) for the given date.
int64_t DaysFromCivil(int64_t Y, unsigned M, unsigned D) {
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
  const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + static_cast<int64_t>(Doe) - 719468;
}
void CivilFromDays(int64_t Z, int64_t& Y, unsigned& M, unsigned& D) {
  Z += 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned Doe = static_cast<unsigned>(Z - Era * 146097);
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  Y = static_cast<int64_t>(Yoe) + Era * 400;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp = (5 * Doy + 2) / 153;
  D = Doy - (153 * Mp + 2) / 5 + 1;
  M = Mp < 10 ? Mp + 3 : Mp - 9;
  Y += M <= 2;
}
// Day 0 of the OLE date is 1899-12-30.
const int64_t OleEpochDays = DaysFromCivil(1899, 12, 30);
} // namespace

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                         int AMilliSecond) {
  const double Days = double(DaysFromCivil(AYear, unsigned(AMonth), unsigned(ADay)) - OleEpochDays);
  const double Time =
      (AHour * 3600000.0 + AMinute * 60000.0 + ASecond * 1000.0 + AMilliSecond) / 86400000.0;
  // Before the epoch the fraction counts forward from the day, as OLE dates do.
  return Days >= 0 ? Days + Time : Days - Time;
}

String DateTimeToStr(TDateTime AValue) {
  if (!std::isfinite(AValue) || std::fabs(AValue) > 1e9)
    return FloatToStr(AValue);
  const double DayPart = std::trunc(AValue);
  int64_t Ms = std::llround(std::fabs(AValue - DayPart) * 86400000.0);
  int64_t Day = static_cast<int64_t>(DayPart);
  if (Ms >= 86400000) {
    Ms -= 86400000;
    Day += AValue < 0 ? -1 : 1;
  }
  int64_t Y;
  unsigned M, D;
  CivilFromDays(Day + OleEpochDays, Y, M, D);
  char Buf[64];
  const int64_t Sec = Ms / 1000;
  if (Sec == 0)
    std::snprintf(Buf, sizeof Buf, "%04lld-%02u-%02u", static_cast<long long>(Y), M, D);
  else
    std::snprintf(Buf, sizeof Buf, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(Y), M,
                  D, int(Sec / 3600), int(Sec / 60 % 60), int(Sec % 60));
  return Buf;
}

char UpCaseChar(char C) { return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C; }

String UpperCase(std::string_view AText) {
  String R(AText);
  for (char& C : R)
    C = UpCaseChar(C);
  return R;
}

String LowerCase(std::string_view AText) {
  String R(AText);
  for (char& C : R)
    if (C >= 'A' && C <= 'Z')
      C = char(C - 'A' + 'a');
  return R;
}

int CompareText(std::string_view A, std::string_view B) {
  const size_t N = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < N; ++I) {
    const unsigned char X = static_cast<unsigned char>(UpCaseChar(A[I]));
    const unsigned char Y = static_cast<unsigned char>(UpCaseChar(B[I]));
    if (X != Y)
      return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && CompareText(A, B) == 0;
}

bool IsValidIdent(std::string_view AText) {
  if (AText.empty())
    return false;
  auto Alpha = [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; };
  if (!Alpha(AText[0]))
    return false;
  for (char C : AText.substr(1))
    if (!Alpha(C) && !(C >= '0' && C <= '9'))
      return false;
  return true;
}

} // namespace rtl
