// The automation runtime: BSTR allocation and the variant functions with Windows semantics
// (banker's rounding, overflow checks, by-reference sources, Boolean as all bits set).
#include "automation/Runtime.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// The length prefix sits four bytes before the text, so the block starts there.
uint32_t* Header(BSTR s) {
  // Valid only for a pointer that AllocBytes returned: it steps back over the length word to the
  // start of the malloc block, which is what SysFreeString frees.
  return reinterpret_cast<uint32_t*>(s) - 1;
}

BSTR AllocBytes(const void* data, size_t bytes) {
  // The cap keeps the byte count within the 32-bit prefix; callers get null, the same result as a
  // failed malloc.
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // The block holds the 4-byte length, the text, then three zero bytes, so 10 bytes of text take
  // 17.
  auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR) + 1));
  if (block == nullptr) return nullptr;
  const auto length = static_cast<uint32_t>(bytes);
  std::memcpy(block, &length, sizeof length);
  uint8_t* text = block + sizeof(uint32_t);
  // Null data with a nonzero length gives a zero-filled string, so SysAllocStringLen(nullptr, n)
  // yields n zero characters.
  if (data != nullptr && bytes > 0)
    std::memcpy(text, data, bytes);
  else if (bytes > 0)
    std::memset(text, 0, bytes);
  // Two zero bytes after the text, plus one so that an odd byte length still ends in a
  // 16-bit zero.
  text[bytes] = 0;
  text[bytes + 1] = 0;
  text[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(text);
}

// A view of a source variant with one level of by-reference taken away.
bool Deref(const VARIANT* src, VARIANT& out) {
  out = VARIANT{};
  // Not by reference: the view is a shallow copy that shares any BSTR or object pointer with the
  // source, so the caller must not clear it.
  if ((src->vt & VT_BYREF) == 0) {
    out = *src;
    return true;
  }
  const VARTYPE base = src->vt & static_cast<VARTYPE>(~VT_BYREF);
  // A null by-reference pointer fails instead of being read.
  if (src->byref == nullptr) return false;
  out.vt = base;
  // The pointed-to value is copied into the matching member, again shallowly for strings and
  // objects: VT_BYREF | VT_I4 pointing at 7 gives a VT_I4 view holding 7. Types not listed, such
  // as VT_CY, fail.
  switch (base) {
    case VT_I1: out.cVal = *src->pcVal; return true;
    case VT_UI1: out.bVal = *src->pbVal; return true;
    case VT_I2: out.iVal = *src->piVal; return true;
    case VT_UI2: out.uiVal = *src->puiVal; return true;
    case VT_I4: out.lVal = *src->plVal; return true;
    case VT_UI4: out.ulVal = *src->pulVal; return true;
    case VT_INT: out.intVal = *src->pintVal; return true;
    case VT_UINT: out.uintVal = *src->puintVal; return true;
    case VT_I8: out.llVal = *src->pllVal; return true;
    case VT_UI8: out.ullVal = *src->pullVal; return true;
    case VT_R4: out.fltVal = *src->pfltVal; return true;
    case VT_R8: out.dblVal = *src->pdblVal; return true;
    case VT_DATE: out.date = *src->pdate; return true;
    case VT_BOOL: out.boolVal = *src->pboolVal; return true;
    case VT_ERROR: out.scode = *src->pscode; return true;
    case VT_BSTR: out.bstrVal = *src->pbstrVal; return true;
    case VT_DISPATCH: out.pdispVal = *src->ppdispVal; return true;
    case VT_UNKNOWN: out.punkVal = *src->ppunkVal; return true;
    case VT_VARIANT: {
      const VARIANT* inner = src->pvarVal;
      // A by-reference VT_VARIANT may point at a plain variant or at a by-reference value, one
      // more level at most; a second by-reference VT_VARIANT is refused, which also bounds the
      // recursion.
      if (inner->vt == (VT_VARIANT | VT_BYREF)) return false;  // no chains of variants
      return Deref(inner, out);
    }
    default: return false;
  }
}

// Groups types by how conversions treat them. VT_ERROR counts as signed, while VT_CY, VT_DECIMAL,
// VT_VARIANT and any flagged type fall into Other, which ChangeType rejects.
enum class Kind { Empty, Null, Signed, Unsigned, Real, Bool, String, Object, Other };

Kind KindOf(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return Kind::Empty;
    case VT_NULL: return Kind::Null;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_ERROR: return Kind::Signed;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT: return Kind::Unsigned;
    case VT_R4:
    case VT_R8:
    case VT_DATE: return Kind::Real;
    case VT_BOOL: return Kind::Bool;
    case VT_BSTR: return Kind::String;
    case VT_DISPATCH:
    case VT_UNKNOWN: return Kind::Object;
    default: return Kind::Other;
  }
}

// Callers pass only signed kinds, so the default case, which reads all eight bytes, serves VT_I8.
int64_t SignedOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_ERROR: return v.scode;
    default: return v.llVal;
  }
}

// Callers pass only unsigned kinds, so the default case serves VT_UI8.
uint64_t UnsignedOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    default: return v.ullVal;
  }
}

// DATE is a double, so VT_DATE reads through dblVal like VT_R8.
double RealOf(const VARIANT& v) {
  return v.vt == VT_R4 ? static_cast<double>(v.fltVal) : v.dblVal;
}

// A number in one of three exact forms, so that 64-bit integers survive the trip.
struct Number {
  // Integers keep their own form because a double holds only 53 bits: INT64_MAX as a double
  // becomes 2^63 and would then fail the VT_I8 range check.
  enum { Int, UInt, Real } form = Int;
  int64_t i = 0;
  uint64_t u = 0;
  double r = 0;
};

// Each unit above ASCII becomes 0x7F, which no parser here accepts as a digit, sign or keyword, so
// such text fails to convert instead of being misread.
std::string Narrow(BSTR s) {
  std::string out;
  if (s == nullptr) return out;
  const UINT n = SysStringLen(s);
  out.reserve(n);
  for (UINT k = 0; k < n; ++k) out.push_back(s[k] < 0x80 ? static_cast<char>(s[k]) : '\x7f');
  return out;
}

// Trims only spaces and tabs.
std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Folds ASCII letters only; every other byte must match exactly.
bool EqualsNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t k = 0; k < n; ++k) {
    char c = a[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    char d = b[k];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (c != d) return false;
  }
  return true;
}

// After trimming, "&HFF" gives UInt 255, "-12" gives Int -12, " 42 " gives UInt 42, and "1.5" or
// "2E3" give Real. Leftover characters give DISP_E_TYPEMISMATCH, and values beyond 64 bits give
// DISP_E_OVERFLOW.
HRESULT ParseNumber(BSTR s, Number& out) {
  const std::string text = Trim(Narrow(s));
  if (text.empty()) return DISP_E_TYPEMISMATCH;
  if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str() + 2, &end, 16);
    // strtoull would accept a sign of its own after the prefix, so "&H-1" is refused here.
    if (*end != '\0' || text[2] == '-' || text[2] == '+') return DISP_E_TYPEMISMATCH;
    if (errno == ERANGE) return DISP_E_OVERFLOW;
    out.form = Number::UInt;
    out.u = v;
    return S_OK;
  }
  // Text with no '.', 'e' or 'E' is an integer and is parsed exactly; anything else goes through
  // strtod.
  const bool integral = text.find_first_of(".eE") == std::string::npos;
  errno = 0;
  char* end = nullptr;
  if (integral) {
    // Only text that starts with '-' takes the signed parse, so "-9223372036854775809" overflows
    // while every non-negative value up to UINT64_MAX fits.
    if (text[0] == '-') {
      const long long v = std::strtoll(text.c_str(), &end, 10);
      if (*end != '\0' || end == text.c_str()) return DISP_E_TYPEMISMATCH;
      if (errno == ERANGE) return DISP_E_OVERFLOW;
      out.form = Number::Int;
      out.i = v;
    } else {
      const char* p = text.c_str() + (text[0] == '+' ? 1 : 0);
      // Requires a digit first because strtoull would itself skip blanks and accept a minus sign,
      // wrapping it to a huge value.
      if (*p < '0' || *p > '9') return DISP_E_TYPEMISMATCH;
      const unsigned long long v = std::strtoull(p, &end, 10);
      if (*end != '\0') return DISP_E_TYPEMISMATCH;
      if (errno == ERANGE) return DISP_E_OVERFLOW;
      out.form = Number::UInt;
      out.u = v;
    }
    return S_OK;
  }
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || end == text.c_str()) return DISP_E_TYPEMISMATCH;
  // strtod gives an infinite result for text like "1e999", and this test turns that into
  // DISP_E_OVERFLOW.
  if (!std::isfinite(v)) return DISP_E_OVERFLOW;
  out.form = Number::Real;
  out.r = v;
  return S_OK;
}

// Empty reads as 0 and true as -1, so a true VT_BOOL becomes -1 as VT_I2. Null, objects and other
// types give a mismatch.
HRESULT ToNumber(const VARIANT& v, Number& out) {
  switch (KindOf(v.vt)) {
    case Kind::Empty:
      out.form = Number::Int;
      out.i = 0;
      return S_OK;
    case Kind::Signed:
      out.form = Number::Int;
      out.i = SignedOf(v);
      return S_OK;
    case Kind::Unsigned:
      out.form = Number::UInt;
      out.u = UnsignedOf(v);
      return S_OK;
    case Kind::Real:
      out.form = Number::Real;
      out.r = RealOf(v);
      return S_OK;
    case Kind::Bool:
      out.form = Number::Int;
      out.i = v.boolVal != 0 ? -1 : 0;
      return S_OK;
    case Kind::String: return ParseNumber(v.bstrVal, out);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Integer targets from a number: reals round half to even, as automation does.
HRESULT ToRange(const Number& n, int64_t lo, uint64_t hi, bool boolSource, VARTYPE vt,
                uint64_t& bits) {
  (void)vt;
  // Each form is checked against [lo, hi], and the value's two's-complement bits come back for the
  // caller to truncate: Int -3 into VT_I2 gives bits ending in FFFD, stored as -3.
  switch (n.form) {
    case Number::Int:
      if (n.i < lo) {
        // A true Boolean (-1) into an unsigned type keeps its bits, as automation does.
        if (boolSource) {
          // True (-1) becomes 255 as VT_UI1 and 65535 as VT_UI2 once the caller truncates.
          bits = static_cast<uint64_t>(n.i);
          return S_OK;
        }
        return DISP_E_OVERFLOW;
      }
      // The n.i > 0 guard stops a negative value that already passed lo from being cast to a huge
      // unsigned value.
      if (n.i > 0 && static_cast<uint64_t>(n.i) > hi) return DISP_E_OVERFLOW;
      bits = static_cast<uint64_t>(n.i);
      return S_OK;
    case Number::UInt:
      if (n.u > hi) return DISP_E_OVERFLOW;
      bits = n.u;
      return S_OK;
    // Converting hi to double rounds UINT64_MAX up to 2^64 and INT64_MAX up to 2^63, so the two
    // extra tests reject those edge values, which the casts below could not hold. Rounding gives
    // 2.5 to 2 and 3.5 to 4.
    case Number::Real: {
      const double r = std::nearbyint(n.r);  // default rounding mode: half to even
      // Written so that NaN fails too.
      if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi)) ||
          (hi == std::numeric_limits<uint64_t>::max() && r >= 18446744073709551616.0) ||
          (hi == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
           r >= 9223372036854775808.0))
        return DISP_E_OVERFLOW;
      // Negative values go through int64_t, since converting a negative double straight to
      // uint64_t is undefined: -2.5 rounds to -2 and becomes bits ending in FFFE.
      if (r < 0)
        bits = static_cast<uint64_t>(static_cast<int64_t>(r));
      else
        bits = static_cast<uint64_t>(r);
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

// Integers beyond 2^53 take the nearest double.
double RealFrom(const Number& n) {
  switch (n.form) {
    case Number::Int: return static_cast<double>(n.i);
    case Number::UInt: return static_cast<double>(n.u);
    default: return n.r;
  }
}

// Each byte becomes one UTF-16 unit, which is exact for the ASCII text the formatters here
// produce. Null means allocation failed.
BSTR Widen(const std::string& s) {
  std::u16string w(s.begin(), s.end());
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// Prints 15 significant digits, drops trailing zeros and uses an uppercase exponent for very large
// or small values: 0.1 gives "0.1", 1e20 gives "1E+20".
std::string FormatReal(double r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", r);
  return buf;
}

// The dates there are: 0100-01-01 to 9999-12-31 23:59:59.
constexpr DATE kMinDate = -657434.0;
constexpr DATE kMaxDate = 2958466.0;  // excluded

// The range is half-open.
bool IsValidDate(DATE d) {
  return d >= kMinDate && d < kMaxDate;  // false for NaN
}

// Dates as text: ISO order, which reads back without regard to the user's locale. The date must
// be valid.
std::string FormatDate(DATE d) {
  // trunc moves toward zero, so -1.25 splits into day -1 and a quarter day (06:00:00), not day -2.
  const double days = std::trunc(d);  // the fraction is the time of day whatever the sign
  const double frac = std::fabs(d - days);
  // Civil date from days since 1970-01-01 (proleptic Gregorian); DATE 0 is 1899-12-30.
  const int64_t z = static_cast<int64_t>(days) - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t dd = doy - (153 * mp + 2) / 5 + 1;
  const int64_t mm = mp < 10 ? mp + 3 : mp - 9;
  if (mm <= 2) ++y;
  // Rounds to the nearest second; a fraction within half a second of midnight would give 86400 and
  // is held at 23:59:59 so the day stays the same.
  auto secs = static_cast<int64_t>(std::llround(frac * 86400.0));
  if (secs >= 86400) secs = 86399;
  char buf[160];
  // Whole days print without a time, which ParseDate reads back as its three-field form.
  if (secs == 0)
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                  static_cast<long long>(mm), static_cast<long long>(dd));
  else
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                  static_cast<long long>(y), static_cast<long long>(mm), static_cast<long long>(dd),
                  static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                  static_cast<long long>(secs % 60));
  return buf;
}

HRESULT ParseDate(BSTR s, DATE& out) {
  const std::string text = Trim(Narrow(s));
  int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
  // sscanf returns the number of fields matched: 3 is a date alone and 6 a date with time.
  // "45000.5" matches one field and is read as a number of days instead.
  const int got = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mi, &ss);
  if (got != 3 && got != 6) {
    Number n;
    const HRESULT hr = ParseNumber(s, n);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    out = RealFrom(n);
    return S_OK;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31 || hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 ||
      ss > 59)
    return DISP_E_TYPEMISMATCH;
  // Reverses FormatDate's arithmetic: 1899, 12, 30 give doy 304, doe 109511, days1970 -25569 and
  // days 0.
  const int64_t yy = m <= 2 ? y - 1 : y;
  const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
  const int64_t yoe = yy - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days1970 = era * 146097 + doe - 719468;
  const double days = static_cast<double>(days1970 + 25569);
  const double frac = (hh * 3600.0 + mi * 60.0 + ss) / 86400.0;
  // As in FormatDate, the time moves away from zero on negative days, so day -1 at 06:00 becomes
  // -1.25.
  out = days >= 0 ? days + frac : days - frac;
  return S_OK;
}

// The target decides the path: EMPTY always works, NULL accepts only NULL, objects convert only to
// objects, then strings, Booleans, dates from text, reals and integers. dest is written only on
// success, so a failure leaves it as it was.
HRESULT ChangeType(VARIANT& dest, const VARIANT& src, uint16_t flags, VARTYPE vt) {
  const Kind from = KindOf(src.vt);
  if (from == Kind::Other) return DISP_E_BADVARTYPE;
  VARIANT out{};
  out.vt = vt;
  if (vt == VT_EMPTY) {
    out.vt = VT_EMPTY;
    dest = out;
    return S_OK;
  }
  if (from == Kind::Null) {
    if (vt != VT_NULL) return DISP_E_TYPEMISMATCH;
    dest = out;
    return S_OK;
  }
  if (vt == VT_NULL) return DISP_E_TYPEMISMATCH;

  // Empty becomes a null pointer. A live object is asked for the interface, and the result owns
  // the reference QueryInterface returns.
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (from == Kind::Empty) {
      out.punkVal = nullptr;
      dest = out;
      return S_OK;
    }
    if (from != Kind::Object) return DISP_E_TYPEMISMATCH;
    if (src.punkVal == nullptr) {
      out.punkVal = nullptr;
      dest = out;
      return S_OK;
    }
    void* p = nullptr;
    const HRESULT hr =
        src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    out.punkVal = static_cast<IUnknown*>(p);
    dest = out;
    return S_OK;
  }
  if (from == Kind::Object) return DISP_E_TYPEMISMATCH;

  if (vt == VT_BSTR) {
    std::string text;
    switch (from) {
      // Empty becomes a zero-length string, not a null BSTR.
      case Kind::Empty: break;
      case Kind::String:
        out.bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
        if (out.bstrVal == nullptr) return E_OUTOFMEMORY;
        dest = out;
        return S_OK;
      case Kind::Signed: text = std::to_string(SignedOf(src)); break;
      case Kind::Unsigned: text = std::to_string(UnsignedOf(src)); break;
      case Kind::Real:
        // Dates outside the valid range are refused instead of formatted.
        if (src.vt == VT_DATE && !IsValidDate(src.date)) return E_INVALIDARG;
        text = src.vt == VT_DATE ? FormatDate(src.date) : FormatReal(RealOf(src));
        break;
      case Kind::Bool:
        if ((flags & VARIANT_ALPHABOOL) != 0)
          text = src.boolVal != 0 ? "True" : "False";
        else
          text = src.boolVal != 0 ? "-1" : "0";
        break;
      default: return DISP_E_TYPEMISMATCH;
    }
    out.bstrVal = Widen(text);
    if (out.bstrVal == nullptr) return E_OUTOFMEMORY;
    dest = out;
    return S_OK;
  }

  if (vt == VT_BOOL) {
    if (from == Kind::String) {
      const std::string text = Trim(Narrow(src.bstrVal));
      // Trimmed, case-insensitive "True" or "False" come first. Other text must be a number, where
      // nonzero means true: "5" is true, "0" false, and "yes" a mismatch.
      if (EqualsNoCase(text, "True")) {
        out.boolVal = VARIANT_TRUE;
        dest = out;
        return S_OK;
      }
      if (EqualsNoCase(text, "False")) {
        out.boolVal = VARIANT_FALSE;
        dest = out;
        return S_OK;
      }
    }
    Number n;
    const HRESULT hr = ToNumber(src, n);
    if (FAILED(hr)) return hr;
    const bool value = n.form == Number::Int    ? n.i != 0
                       : n.form == Number::UInt ? n.u != 0
                                                : n.r != 0;
    out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    dest = out;
    return S_OK;
  }

  // Text tries the date form first and falls back to a plain number of days.
  if (vt == VT_DATE && from == Kind::String) {
    const HRESULT hr = ParseDate(src.bstrVal, out.date);
    if (FAILED(hr)) return hr;
    dest = out;
    return S_OK;
  }

  Number n;
  const HRESULT hr = ToNumber(src, n);
  if (FAILED(hr)) return hr;
  if (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE) {
    const double r = RealFrom(n);
    if (vt == VT_R4) {
      // Magnitudes above FLT_MAX, such as 1e39, overflow; smaller values round to the nearest
      // float.
      if (std::fabs(r) > static_cast<double>(std::numeric_limits<float>::max()))
        return DISP_E_OVERFLOW;
      out.fltVal = static_cast<float>(r);
    } else {
      out.dblVal = r;
    }
    dest = out;
    return S_OK;
  }

  // Only unsigned targets take the Boolean exception, because signed ones accept -1 directly.
  const bool boolSource = from == Kind::Bool;
  uint64_t bits = 0;
  HRESULT rr = S_OK;
  switch (vt) {
    case VT_I1:
      rr = ToRange(n, INT8_MIN, INT8_MAX, false, vt, bits);
      out.cVal = static_cast<int8_t>(bits);
      break;
    case VT_I2:
      rr = ToRange(n, INT16_MIN, INT16_MAX, false, vt, bits);
      out.iVal = static_cast<int16_t>(bits);
      break;
    case VT_I4:
    case VT_INT:
    // VT_INT and VT_ERROR write lVal, which shares its four bytes with intVal and scode.
    case VT_ERROR:
      rr = ToRange(n, INT32_MIN, INT32_MAX, false, vt, bits);
      out.lVal = static_cast<int32_t>(bits);
      break;
    case VT_I8:
      rr = ToRange(n, INT64_MIN, INT64_MAX, false, vt, bits);
      out.llVal = static_cast<int64_t>(bits);
      break;
    case VT_UI1:
      rr = ToRange(n, 0, UINT8_MAX, boolSource, vt, bits);
      out.bVal = static_cast<uint8_t>(bits);
      break;
    case VT_UI2:
      rr = ToRange(n, 0, UINT16_MAX, boolSource, vt, bits);
      out.uiVal = static_cast<uint16_t>(bits);
      break;
    case VT_UI4:
    case VT_UINT:
      rr = ToRange(n, 0, UINT32_MAX, boolSource, vt, bits);
      out.ulVal = static_cast<uint32_t>(bits);
      break;
    case VT_UI8:
      rr = ToRange(n, 0, UINT64_MAX, boolSource, vt, bits);
      out.ullVal = bits;
      break;
    // Targets not handled above, such as VT_CY or VT_VARIANT, are refused.
    default: return DISP_E_BADVARTYPE;
  }
  if (FAILED(rr)) return rr;
  dest = out;
  return S_OK;
}

}  // namespace

extern "C" {

// Counts units up to the terminator; null gives null, not an empty string.
BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  size_t n = 0;
  while (psz[n] != 0) ++n;
  return AllocBytes(psz, n * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  return AllocBytes(strIn, static_cast<size_t>(ui) * sizeof(OLECHAR));
}

// The byte count is stored as given, so it can be odd, and SysStringLen rounds down: 5 bytes read
// as 2 characters.
BSTR SysAllocStringByteLen(const char* psz, UINT len) {
  return AllocBytes(psz, len);
}

// The new string is made before the old one is freed, so psz may point into *pbstr. On failure
// *pbstr is unchanged and the result is 0.
int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (pbstr == nullptr) return 0;
  BSTR fresh = SysAllocStringLen(psz, len);
  if (fresh == nullptr) return 0;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return 1;
}

void SysFreeString(BSTR bstrString) {
  // Null is ignored; any other pointer must come from these allocators.
  if (bstrString != nullptr) std::free(Header(bstrString));
}

UINT SysStringLen(BSTR pbstr) {
  return pbstr == nullptr ? 0 : *Header(pbstr) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR bstr) {
  return bstr == nullptr ? 0 : *Header(bstr);
}

void VariantInit(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  // llVal and record.pRecInfo together zero all 16 union bytes.
  pvarg->llVal = 0;
  pvarg->record.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  // A by-reference variant owns nothing it points at, so it is only reset.
  if ((pvarg->vt & VT_BYREF) == 0) {
    switch (pvarg->vt) {
      case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
        break;
      default:
        // An unknown type returns an error and leaves the variant untouched.
        if (KindOf(pvarg->vt) == Kind::Other && pvarg->vt != VT_EMPTY) return DISP_E_BADVARTYPE;
        break;
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  // The copy is prepared before the destination is cleared, so any failure keeps the destination's
  // old value. A by-reference source copies only the pointer.
  VARIANT copy = *pvargSrc;
  if ((copy.vt & VT_BYREF) == 0) {
    if (KindOf(copy.vt) == Kind::Other) return DISP_E_BADVARTYPE;
    if (copy.vt == VT_BSTR && copy.bstrVal != nullptr) {
      // Copying by byte length keeps an odd byte length exact.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(pvargSrc->bstrVal),
                                           SysStringByteLen(pvargSrc->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal != nullptr) {
      copy.punkVal->AddRef();
    }
  }
  const HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // Releases the string or reference taken above so that it does not leak.
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (pvarDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  VARIANT view;
  // VariantCopy gives the result its own string or reference instead of sharing what the source
  // points at.
  if (!Deref(pvargSrc, view)) return DISP_E_BADVARTYPE;
  return VariantCopy(pvarDest, &view);
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, uint16_t wFlags,
                          VARTYPE vt) {
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  // Only plain target types can be produced.
  if ((vt & (VT_BYREF | VT_ARRAY)) != 0) return DISP_E_BADVARTYPE;
  VARIANT view;
  if (!Deref(pvarSrc, view)) return DISP_E_BADVARTYPE;
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = ChangeType(result, view, wFlags, vt);
  if (FAILED(hr)) return hr;
  // The destination may be the source: clear it only once the result is safely made.
  if (pvargDest == pvarSrc && (pvarSrc->vt & VT_BYREF) != 0) {
    *pvargDest = result;
    return S_OK;
  }
  // The result shares nothing with the source, because strings are copied and objects queried
  // anew, so clearing a destination that is also the source frees nothing the result holds.
  const HRESULT cleared = VariantClear(pvargDest);
  if (FAILED(cleared)) {
    VariantClear(&result);
    return cleared;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID /*lcid*/,
                            uint16_t wFlags, VARTYPE vt) {
  // The locale is ignored, because text is formatted and parsed the same way in every locale.
  return VariantChangeType(pvargDest, pvarSrc, wFlags, vt);
}

}  // extern "C"
