#include "nodelist/crc16.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZELK_CRC_CLMUL 1
#endif

namespace zelk {

namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr int kSlices = 8;

// kTables[0][b]: the register after feeding byte b into a register of 0;
// kTables[k][b]: the same followed by k zero bytes. Eight bytes are then
// taken in one step.
using Tables = std::array<std::array<uint16_t, 256>, kSlices>;

constexpr Tables makeTables() {
  Tables t{};
  for (int b = 0; b < 256; ++b) {
    uint16_t r = static_cast<uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) {
      r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ kPolynomial : r << 1);
    }
    t[0][b] = r;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (int b = 0; b < 256; ++b) {
      const uint16_t prev = t[k - 1][b];
      t[k][b] = static_cast<uint16_t>((prev << 8) ^ t[0][prev >> 8]);
    }
  }
  return t;
}

constexpr Tables kTables = makeTables();

uint16_t tableUpdate(uint16_t crc, const unsigned char* p, size_t n) {
  while (n >= kSlices) {
    crc = static_cast<uint16_t>(kTables[7][p[0] ^ (crc >> 8)] ^ kTables[6][p[1] ^ (crc & 0xFF)] ^
                                kTables[5][p[2]] ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^
                                kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]]);
    p += kSlices;
    n -= kSlices;
  }
  while (n-- > 0) crc = static_cast<uint16_t>((crc << 8) ^ kTables[0][(crc >> 8) ^ *p++]);
  return crc;
}

#ifdef ZELK_CRC_CLMUL

// x^n modulo the polynomial (x^16 + 0x1021).
constexpr uint64_t powerOfX(int n) {
  uint32_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x10000 | kPolynomial;
  }
  return r;
}

// Texts this long and longer are folded with carry-less multiplication.
constexpr size_t kFoldFrom = 256;

// The register is the text's polynomial (its first byte's top bit the
// highest power) times x^16 modulo the polynomial. Four 128-bit
// accumulators, each a polynomial congruent to its share of the text read
// so far, are moved on by 512 bits at a time (multiplied by x^512 modulo
// the polynomial, one 64-bit half at a time) and the next 64 bytes added;
// then they are folded into one, whose 16 bytes give the same register as
// the text they stand for.
#define ZELK_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))

// 16 bytes as a polynomial: the first byte's top bit in bit 127.
ZELK_CLMUL_TARGET inline __m128i load(const unsigned char* at) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), reverse);
}

// x's high half times k's high half plus the low halves' product.
ZELK_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00));
}

// Goes on from x, which stands for the text before p: the n bytes left,
// 16 at a time, then the register of what x stands for and the last ones.
ZELK_CLMUL_TARGET inline uint16_t foldRest(__m128i x, const unsigned char* p, size_t n) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(powerOfX(128 + 64)),
                                       static_cast<long long>(powerOfX(128)));
  while (n >= 16) {
    x = _mm_xor_si128(fold(x, by128), load(p));
    p += 16;
    n -= 16;
  }
  unsigned char bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(x, reverse));
  return tableUpdate(tableUpdate(0, bytes, 16), p, n);
}

ZELK_CLMUL_TARGET uint16_t clmulUpdate(uint16_t crc, const unsigned char* p, size_t n) {
  // hi64 * x^(d+64) + lo64 * x^d, modulo the polynomial, for d = 512, 128.
  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(powerOfX(512 + 64)),
                                       static_cast<long long>(powerOfX(512)));
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(powerOfX(128 + 64)),
                                       static_cast<long long>(powerOfX(128)));

  // The incoming register meets the first two bytes.
  __m128i a0 = _mm_xor_si128(load(p), _mm_slli_si128(_mm_cvtsi32_si128(crc), 14));
  __m128i a1 = load(p + 16), a2 = load(p + 32), a3 = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    a0 = _mm_xor_si128(fold(a0, by512), load(p));
    a1 = _mm_xor_si128(fold(a1, by512), load(p + 16));
    a2 = _mm_xor_si128(fold(a2, by512), load(p + 32));
    a3 = _mm_xor_si128(fold(a3, by512), load(p + 48));
    p += 64;
    n -= 64;
  }
  __m128i x = _mm_xor_si128(fold(a0, by128), a1);
  x = _mm_xor_si128(fold(x, by128), a2);
  x = _mm_xor_si128(fold(x, by128), a3);
  return foldRest(x, p, n);
}

bool haveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

// The same in 512-bit registers, for processors that multiply each 128-bit
// lane of one: eight accumulators of 64 bytes each (fewer would wait for
// the multiplications), moved on by 4096 bits at a time, then folded into
// one, whose four lanes are folded into the 16 bytes the narrow way goes on
// with. A large list is summed on three threads at once (the old list as
// it is read, the new list and the own segment as they are written).
constexpr size_t kWideFrom = 1024;
constexpr int kWideAccumulators = 8;

#define ZELK_WIDE_TARGET __attribute__((target("vpclmulqdq,avx512f,avx512bw,pclmul,ssse3,sse4.1")))

// hi64 * x^(d+64) + lo64 * x^d in each lane.
template <int d>
ZELK_WIDE_TARGET inline __m512i wideFactor() {
  constexpr auto hi = static_cast<long long>(powerOfX(d + 64));
  constexpr auto lo = static_cast<long long>(powerOfX(d));
  return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

ZELK_WIDE_TARGET inline __m512i loadWide(const unsigned char* at, __m512i reverse) {
  return _mm512_shuffle_epi8(_mm512_loadu_si512(at), reverse);
}

ZELK_WIDE_TARGET inline __m512i foldWide(__m512i x, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x11),
                          _mm512_clmulepi64_epi128(x, k, 0x00));
}

ZELK_WIDE_TARGET uint16_t wideClmulUpdate(uint16_t crc, const unsigned char* p, size_t n) {
  // The byte order reversed within each lane.
  const __m512i reverseWide = _mm512_set_epi64(
      0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F,
      0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F);
  constexpr size_t kStep = 64 * kWideAccumulators;
  const __m512i byStep = wideFactor<8 * kStep>();
  const __m512i by512 = wideFactor<512>();
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(powerOfX(128 + 64)),
                                       static_cast<long long>(powerOfX(128)));

  __m512i a[kWideAccumulators];
  a[0] = _mm512_xor_si512(loadWide(p, reverseWide),
                          _mm512_zextsi128_si512(_mm_slli_si128(_mm_cvtsi32_si128(crc), 14)));
  for (int k = 1; k < kWideAccumulators; ++k) a[k] = loadWide(p + 64 * k, reverseWide);
  p += kStep;
  n -= kStep;
  while (n >= kStep) {
    for (int k = 0; k < kWideAccumulators; ++k)
      a[k] = _mm512_xor_si512(foldWide(a[k], byStep), loadWide(p + 64 * k, reverseWide));
    p += kStep;
    n -= kStep;
  }
  __m512i w = a[0];
  for (int k = 1; k < kWideAccumulators; ++k) w = _mm512_xor_si512(foldWide(w, by512), a[k]);
  while (n >= 64) {
    w = _mm512_xor_si512(foldWide(w, by512), loadWide(p, reverseWide));
    p += 64;
    n -= 64;
  }
  __m128i lanes[4];
  _mm512_storeu_si512(lanes, w);
  __m128i x = lanes[0];
  for (int lane = 1; lane < 4; ++lane) x = _mm_xor_si128(fold(x, by128), lanes[lane]);
  return foldRest(x, p, n);
}

bool haveWideClmul() {
  static const bool have = haveClmul() && __builtin_cpu_supports("vpclmulqdq") &&
                           __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return have;
}

#endif

}  // namespace

namespace {

constexpr char kEndOfText = 0x1A;
// The bytes of the first line kept to find its checksum in: the digits,
// the blank and the ":" before them, and some blanks after them.
constexpr size_t kTail = 64;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void NodelistChecksum::add(const char* data, size_t n) {
  while (n > 0 && part_ != Part::Ended) {
    if (part_ == Part::FirstLine) {
      size_t i = 0;
      while (i < n && data[i] != '\n' && data[i] != kEndOfText) ++i;
      const size_t keep = std::min(i, kTail);
      tail_.append(data + i - keep, keep);
      if (tail_.size() > kTail) tail_.erase(0, tail_.size() - kTail);
      if (i == n) return;
      part_ = data[i] == '\n' ? Part::Lines : Part::Ended;
      data += i + 1;
      n -= i + 1;
      continue;
    }
    const void* end = std::memchr(data, kEndOfText, n);
    const size_t take = end ? static_cast<size_t>(static_cast<const char*>(end) - data) : n;
    crc_ = crc16Update(crc_, data, take);
    if (end) part_ = Part::Ended;
    return;
  }
}

std::string NodelistChecksum::stated() const {
  size_t end = tail_.size();
  while (end > 0 && (isBlank(tail_[end - 1]) || tail_[end - 1] == '\r')) --end;
  if (end < 7) return std::string();
  const size_t digits = end - 5;
  for (size_t i = digits; i < end; ++i)
    if (tail_[i] < '0' || tail_[i] > '9') return std::string();
  size_t colon = digits;
  while (colon > 0 && isBlank(tail_[colon - 1])) --colon;
  if (colon == digits || colon == 0 || tail_[colon - 1] != ':') return std::string();
  return tail_.substr(digits, 5);
}

bool NodelistChecksum::fits() const {
  const std::string digits = stated();
  return !digits.empty() && std::stoul(digits) == crc_;
}

uint16_t crc16Update(uint16_t crc, const char* data, size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
#ifdef ZELK_CRC_CLMUL
  if (n >= kWideFrom && haveWideClmul()) return wideClmulUpdate(crc, p, n);
  if (n >= kFoldFrom && haveClmul()) return clmulUpdate(crc, p, n);
#endif
  return tableUpdate(crc, p, n);
}

}  // namespace zelk
