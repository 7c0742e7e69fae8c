// Camera model of the row homographies, the ORC matrix and the OIS window movement.
#include "core/eis/EisHomography.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"

namespace {
constexpr float kRodriguesEps = 2.220446e-16f;
// The float nearest pi / 180, widened; the ORC routines convert to degrees and back with it.
constexpr double kDegToRad = 0.01745329238474369;

using Mat3f = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;
using Mat3d = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;

// The matrix products below are written out coefficient by coefficient in the operations, operand order and
// summation order of the dense-matrix expressions they replace (each dot product of three terms as
// t0 + (t1 + t2), every term kept, zeros included), so that they give the same bits for every input; a test holds
// them to those expressions.
inline float Dot3(float a0, float b0, float a1, float b1, float a2, float b2) { return a0 * b0 + (a1 * b1 + a2 * b2); }

// c I + (1 - c) k k' + s [k]x, the scalar (1 - c) taken into the outer product's left factor.
Mat3f Rodrigues(float vx, float vy, float vz) {
    const float theta = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (!(theta >= kRodriguesEps)) return Mat3f::Identity();
    const float k[3] = {vx / theta, vy / theta, vz / theta};
    const float cross[9] = {0.0f, -k[2], k[1], k[2], 0.0f, -k[0], -k[1], k[0], 0.0f};
    const float c = cosf(theta);
    const float s = sinf(theta);
    const float oc = 1.0f - c;
    Mat3f r;
    for (int i = 0; i < 3; ++i) {
        const float left = oc * k[i];
        for (int j = 0; j < 3; ++j) {
            const float id = i == j ? 1.0f : 0.0f;
            r(i, j) = (c * id + left * k[j]) + s * cross[i * 3 + j];
        }
    }
    return r;
}

// f K_out R K_in^-1 with the two principal points given, as ((f K_out) R) K_in^-1.
void CameraModel(float* out, const Mat3f& rot, float inCx, float inCy, float outCx, float outCy, float focal) {
    if (!(focal > 0.0f) || !std::isfinite(focal)) {
        Eigen::Map<Mat3f>(out).setIdentity();
        return;
    }
    const float kOut[9] = {focal, 0.0f, outCx, 0.0f, focal, outCy, 0.0f, 0.0f, 1.0f};
    const float kInInv[9] = {1.0f / focal, 0.0f, -inCx / focal, 0.0f, 1.0f / focal, -inCy / focal, 0.0f, 0.0f, 1.0f};
    const float* r = rot.data();
    float t[9];
    for (int i = 0; i < 3; ++i) {
        const float a0 = focal * kOut[i * 3];
        const float a1 = focal * kOut[i * 3 + 1];
        const float a2 = focal * kOut[i * 3 + 2];
        for (int j = 0; j < 3; ++j) t[i * 3 + j] = Dot3(a0, r[j], a1, r[3 + j], a2, r[6 + j]);
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i * 3 + j] = Dot3(t[i * 3], kInInv[j], t[i * 3 + 1], kInInv[3 + j], t[i * 3 + 2], kInInv[6 + j]);
        }
    }
}
}  // namespace

namespace {
// Nine-float results of recent calls of a function of up to eight 32-bit inputs, found by the bits of every input
// (so -0 and 0 stay apart and a NaN finds only its own bits; unused inputs are zero). kSets sets of kWays
// entries, an entry's set from a hash of the inputs; a new result takes its set's oldest entry.
// The function must depend on these inputs alone. Zero-filled storage is an empty table.
class KeptResults {
  public:
    struct alignas(16) Key {
        uint32_t w[8];
    };
    static int SetOf(const Key& key) {
        // Each input turned by its own amount, so that equal inputs do not cancel; the product's top bits.
        uint32_t h = 0;
        for (int i = 0; i < 8; ++i) {
            const int turn = (7 * i) % 32;
            h ^= turn == 0 ? key.w[i] : (key.w[i] << turn) | (key.w[i] >> (32 - turn));
        }
        return static_cast<int>((h * 0x9e3779b1u) >> (32 - kSetBits));
    }
    // Copies the result kept for key (in set s) into out; false when none is kept.
    bool Take(int s, const Key& key, float* out) const {
        const Set& set = sets_[s];
        for (int w = 0; w < set.held; ++w) {
            if (SameKey(set.key[w], key)) {
                std::memcpy(out, set.result[w], sizeof(set.result[w]));
                return true;
            }
        }
        return false;
    }
    void Keep(int s, const Key& key, const float* result) {
        Set& set = sets_[s];
        const int w = set.next;
        set.key[w] = key;
        std::memcpy(set.result[w], result, sizeof(set.result[w]));
        set.next = static_cast<uint8_t>((w + 1) % kWays);
        if (set.held < kWays) ++set.held;
    }

  private:
    static constexpr int kSetBits = 5;
    static constexpr int kSets = 1 << kSetBits;
    static constexpr int kWays = 4;
    struct Set {
        Key key[kWays];
        float result[kWays][9];
        uint8_t held;  // ways 0 .. held - 1 hold a result
        uint8_t next;  // the way the next result takes
    };
    static bool SameKey(const Key& a, const Key& b) {
#if defined(__SSE2__)
        const __m128i* pa = reinterpret_cast<const __m128i*>(a.w);
        const __m128i* pb = reinterpret_cast<const __m128i*>(b.w);
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi32(_mm_load_si128(pa), _mm_load_si128(pb)),
                                         _mm_cmpeq_epi32(_mm_load_si128(pa + 1), _mm_load_si128(pb + 1)));
        return _mm_movemask_epi8(eq) == 0xffff;
#else
        uint32_t differ = 0;
        for (int i = 0; i < 8; ++i) differ |= a.w[i] ^ b.w[i];
        return differ == 0;
#endif
    }
    Set sets_[kSets];
};

inline uint32_t BitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

void FormRotMatOIS(float* out, float rx, float ry, float rz, float ox, float oy, float width, float height,
                   float focal) {
    // Gyro x and y are swapped into image axes and the rotation inverted.
    const Mat3f rot = Rodrigues(-ry, -rx, -rz);
    CameraModel(out, rot, width / 2.0f, height / 2.0f, width / 2.0f + ox, height / 2.0f + oy, focal);
}

// RotMatOIS of the inputs whose bits key holds, formed and kept. Out of line, so that a call whose result is kept
// saves and spills nothing.
[[gnu::noinline]] void FormAndKeepRotMatOIS(KeptResults& kept, int set, const KeptResults::Key& key, float* out) {
    float v[8];
    std::memcpy(v, key.w, sizeof(v));
    FormRotMatOIS(out, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    kept.Keep(set, key, out);
}
}  // namespace

extern "C" void RotMatOIS(float* out, float rx, float ry, float rz, float ox, float oy, float width, float height,
                          float focal) {
    // A frame asks for the same row matrices more than once (the feature warp's rows of a window frame are the
    // frame's own row homographies, and the next frame's warp forms them again): recent results are kept by
    // the host thread.
    thread_local KeptResults kept;
    const KeptResults::Key key{{BitsOf(rx), BitsOf(ry), BitsOf(rz), BitsOf(ox), BitsOf(oy), BitsOf(width),
                                BitsOf(height), BitsOf(focal)}};
    const int set = KeptResults::SetOf(key);
    if (!kept.Take(set, key, out)) FormAndKeepRotMatOIS(kept, set, key, out);
}

RotMatCamera MakeRotMatCamera(float ox, float oy, float width, float height, float focal) {
    RotMatCamera camera{};
    camera.ox = ox;
    camera.oy = oy;
    camera.width = width;
    camera.height = height;
    camera.focal = focal;
    camera.usable = focal > 0.0f && std::isfinite(focal);
    // The centres and matrices of CameraModel as RotMatOIS calls it.
    const float inCx = width / 2.0f;
    const float inCy = height / 2.0f;
    const float outCx = width / 2.0f + ox;
    const float outCy = height / 2.0f + oy;
    const float kOut[9] = {focal, 0.0f, outCx, 0.0f, focal, outCy, 0.0f, 0.0f, 1.0f};
    const float kInInv[9] = {1.0f / focal, 0.0f, -inCx / focal, 0.0f, 1.0f / focal, -inCy / focal, 0.0f, 0.0f, 1.0f};
    for (int e = 0; e < 9; ++e) {
        const float a = focal * kOut[e];
        for (int l = 0; l < 4; ++l) {
            camera.outK[e][l] = a;
            camera.inKInv[e][l] = kInInv[e];
        }
    }
    return camera;
}

#if defined(__SSE2__)
namespace {
inline __m128 NegLanes(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

inline __m128 Dot3Lanes(__m128 a0, __m128 b0, __m128 a1, __m128 b1, __m128 a2, __m128 b2) {
    return _mm_add_ps(_mm_mul_ps(a0, b0), _mm_add_ps(_mm_mul_ps(a1, b1), _mm_mul_ps(a2, b2)));
}

// The C library's cosine and sine of two lanes' angles (1 and 0 for a lane not turning), as (c0, s0, c1, s1). Out
// of line, so that a caller's lanes are kept across the call rather than across each lane's; the result comes back
// in a register (lane stores read back as one vector would wait for the stores to retire).
[[gnu::noinline]] __m128 CosSinOfTwo(const float* angle, int turning) {
    float c[2] = {1.0f, 1.0f};
    float s[2] = {0.0f, 0.0f};
    for (int l = 0; l < 2; ++l) {
        if ((turning >> l) & 1) {
            const float theta = angle[l];
            c[l] = cosf(theta);
            s[l] = sinf(theta);
        }
    }
    return _mm_setr_ps(c[0], s[0], c[1], s[1]);
}

// Rodrigues of the four lanes' (vx, vy, vz) = (-ry, -rx, -rz) into r (row-major entries), as RotMatOIS forms it,
// its operations lane by lane; the sine and cosine are the C library's, one lane at a time, for the lanes that turn.
void RodriguesLanes(__m128 vx, __m128 vy, __m128 vz, __m128* r) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 theta =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz)));
    // False for NaN, as !(theta >= eps).
    const __m128 turns = _mm_cmpge_ps(theta, _mm_set1_ps(kRodriguesEps));
    const int turning = _mm_movemask_ps(turns);
    if (turning == 0) {
        for (int e = 0; e < 9; ++e) r[e] = e % 4 == 0 ? one : zero;
        return;
    }
    alignas(16) float angle[4];
    _mm_store_ps(angle, theta);
    const __m128 cs01 = (turning & 3) != 0 ? CosSinOfTwo(angle, turning) : _mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f);
    const __m128 cs23 =
        (turning & 0xc) != 0 ? CosSinOfTwo(angle + 2, turning >> 2) : _mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f);
    const __m128 c = _mm_shuffle_ps(cs01, cs23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 s = _mm_shuffle_ps(cs01, cs23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 k[3] = {_mm_div_ps(vx, theta), _mm_div_ps(vy, theta), _mm_div_ps(vz, theta)};
    const __m128 cross[9] = {zero, NegLanes(k[2]), k[1], k[2], zero, NegLanes(k[0]), NegLanes(k[1]), k[0], zero};
    const __m128 oc = _mm_sub_ps(one, c);
    for (int i = 0; i < 3; ++i) {
        const __m128 left = _mm_mul_ps(oc, k[i]);
        for (int j = 0; j < 3; ++j) {
            const __m128 id = i == j ? one : zero;
            r[i * 3 + j] =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(c, id), _mm_mul_ps(left, k[j])), _mm_mul_ps(s, cross[i * 3 + j]));
        }
    }
    if (turning != 0xf) {
        // Lanes below the threshold (or not a number) take the identity.
        for (int e = 0; e < 9; ++e)
            r[e] = _mm_or_ps(_mm_and_ps(turns, r[e]), _mm_andnot_ps(turns, e % 4 == 0 ? one : zero));
    }
}
}  // namespace

void RotMatOISLanes(const RotMatCamera& camera, __m128 rx, __m128 ry, __m128 rz, __m128* h) {
    if (!camera.usable) {
        for (int e = 0; e < 9; ++e) h[e] = _mm_set1_ps(e % 4 == 0 ? 1.0f : 0.0f);
        return;
    }
    // Gyro x and y swapped into image axes and the rotation inverted, as RotMatOIS does.
    __m128 r[9];
    RodriguesLanes(NegLanes(ry), NegLanes(rx), NegLanes(rz), r);
    // ((f K_out) R) K_in^-1, CameraModel's products and sums.
    __m128 t[9];
    for (int i = 0; i < 3; ++i) {
        const __m128 a0 = _mm_load_ps(camera.outK[i * 3]);
        const __m128 a1 = _mm_load_ps(camera.outK[i * 3 + 1]);
        const __m128 a2 = _mm_load_ps(camera.outK[i * 3 + 2]);
        for (int j = 0; j < 3; ++j) t[i * 3 + j] = Dot3Lanes(a0, r[j], a1, r[3 + j], a2, r[6 + j]);
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            h[i * 3 + j] =
                Dot3Lanes(t[i * 3], _mm_load_ps(camera.inKInv[j]), t[i * 3 + 1], _mm_load_ps(camera.inKInv[3 + j]),
                          t[i * 3 + 2], _mm_load_ps(camera.inKInv[6 + j]));
        }
    }
}
#endif

void RotMatOISLanes(const RotMatCamera& camera, const float* rx, const float* ry, const float* rz, float (*h)[4]) {
#if defined(__SSE2__)
    __m128 m[9];
    RotMatOISLanes(camera, _mm_loadu_ps(rx), _mm_loadu_ps(ry), _mm_loadu_ps(rz), m);
    for (int e = 0; e < 9; ++e) _mm_storeu_ps(h[e], m[e]);
#else
    for (int l = 0; l < 4; ++l) {
        float m[9];
        // Formed, not looked up: pairs' matrices seldom repeat and would push the rows' out of the kept ones.
        FormRotMatOIS(m, rx[l], ry[l], rz[l], camera.ox, camera.oy, camera.width, camera.height, camera.focal);
        for (int e = 0; e < 9; ++e) h[e][l] = m[e];
    }
#endif
}

namespace {
// Up to four rows of RotMatOISRows, formed together.
struct RowsToForm {
    int count = 0;
    int row[4];
    alignas(16) float rx[4];
    alignas(16) float ry[4];
    alignas(16) float rz[4];
};

// Whole calls of RotMatOISRows kept by the host thread: a frame asks for the same rows again (the frame's own row
// homographies are the feature warp's rows of the newest window frame, and the next frame's warp asks for them
// once more). A call is found by its row count and the bits of the camera's inputs and of every row's rotation;
// its matrices are copies of the ones formed for those bits. Zero-filled storage holds no call (none has no rows).
class KeptRowCalls {
  public:
    static bool Fits(int n) { return n > 0 && n <= kStbGridRows; }
    bool Take(int n, const uint32_t* camera, const float* rx, const float* ry, const float* rz,
              float* const* out) const {
        for (int k = 0; k < kCalls; ++k) {
            const Call& call = calls_[(next_ + kCalls - 1 - k) % kCalls];
            if (call.n != n || std::memcmp(call.camera, camera, sizeof(call.camera)) != 0) continue;
            const size_t bytes = sizeof(float) * static_cast<size_t>(n);
            if (std::memcmp(call.rx, rx, bytes) != 0 || std::memcmp(call.ry, ry, bytes) != 0 ||
                std::memcmp(call.rz, rz, bytes) != 0) {
                continue;
            }
            for (int r = 0; r < n; ++r) std::memcpy(out[r], call.m[r], sizeof(call.m[r]));
            return true;
        }
        return false;
    }
    void Keep(int n, const uint32_t* camera, const float* rx, const float* ry, const float* rz,
              const float* const* out) {
        Call& call = calls_[next_];
        next_ = (next_ + 1) % kCalls;
        call.n = n;
        std::memcpy(call.camera, camera, sizeof(call.camera));
        const size_t bytes = sizeof(float) * static_cast<size_t>(n);
        std::memcpy(call.rx, rx, bytes);
        std::memcpy(call.ry, ry, bytes);
        std::memcpy(call.rz, rz, bytes);
        for (int r = 0; r < n; ++r) std::memcpy(call.m[r], out[r], sizeof(call.m[r]));
    }

  private:
    static constexpr int kCalls = 3;
    struct Call {
        int n;
        uint32_t camera[5];
        float rx[kStbGridRows];
        float ry[kStbGridRows];
        float rz[kStbGridRows];
        float m[kStbGridRows][9];
    };
    Call calls_[kCalls];
    int next_;
};

// The pending rows' matrices through the lanes (the bits of their own RotMatOIS calls) into their rows.
void FormRows(const RotMatCamera& camera, RowsToForm& rows, float* const* out) {
    for (int l = rows.count; l < 4; ++l) {
        rows.rx[l] = rows.rx[0];
        rows.ry[l] = rows.ry[0];
        rows.rz[l] = rows.rz[0];
    }
    alignas(16) float h[9][4];
    RotMatOISLanes(camera, rows.rx, rows.ry, rows.rz, h);
    for (int l = 0; l < rows.count; ++l) {
        float* o = out[rows.row[l]];
        for (int e = 0; e < 9; ++e) o[e] = h[e][l];
    }
    rows.count = 0;
}
}  // namespace

void RotMatOISRows(int n, const float* rx, const float* ry, const float* rz, float ox, float oy, float width,
                   float height, float focal, float* const* out) {
    const uint32_t shared[5] = {BitsOf(ox), BitsOf(oy), BitsOf(width), BitsOf(height), BitsOf(focal)};
    thread_local KeptRowCalls keptCalls;
    const bool whole = KeptRowCalls::Fits(n);
    if (whole && keptCalls.Take(n, shared, rx, ry, rz, out)) return;
    // Rows are not looked up one at a time among RotMatOIS's kept results: the rows of a call seldom are there
    // unless the whole call is, and four are formed in lanes for little more than the look-ups of four.
    const RotMatCamera camera = MakeRotMatCamera(ox, oy, width, height, focal);
    RowsToForm pending;
    for (int r = 0; r < n; ++r) {
        if (r > 0 && BitsOf(rx[r]) == BitsOf(rx[r - 1]) && BitsOf(ry[r]) == BitsOf(ry[r - 1]) &&
            BitsOf(rz[r]) == BitsOf(rz[r - 1])) {
            // The row before's inputs: its matrix, once it is formed.
            if (pending.count > 0 && pending.row[pending.count - 1] == r - 1) FormRows(camera, pending, out);
            std::memmove(out[r], out[r - 1], 9 * sizeof(float));
            continue;
        }
        const int l = pending.count++;
        pending.row[l] = r;
        pending.rx[l] = rx[r];
        pending.ry[l] = ry[r];
        pending.rz[l] = rz[r];
        if (pending.count == 4) FormRows(camera, pending, out);
    }
    if (pending.count > 0) FormRows(camera, pending, out);
    if (whole) keptCalls.Keep(n, shared, rx, ry, rz, out);
}

extern "C" void RotMatFrameOis(float* out, float rx, float ry, float rz, float inShiftX, float inShiftY,
                               float outShiftX, float outShiftY, float width, float height, float focal) {
    const Mat3f rot = Rodrigues(-ry, -rx, -rz);
    CameraModel(out, rot, width / 2.0f - inShiftX, height / 2.0f - inShiftY, width / 2.0f - outShiftX,
                height / 2.0f - outShiftY, focal);
}

namespace {
void FormOisOrot(unsigned height, unsigned width, float* out, float ox, float oy, float theta) {
    const double a = -static_cast<double>(theta) / kDegToRad * kDegToRad;
    const double cx = static_cast<double>(width / 2);
    const double cy = static_cast<double>(height / 2);
    const double c = std::cos(a);
    const double s = std::sin(a);
    Mat3d rot;
    rot << c, s, (1.0 - c) * cx - s * cy, -s, c, s * cx + (1.0 - c) * cy, 0.0, 0.0, 1.0;
    Mat3d shift;
    shift << 1.0, 0.0, -static_cast<double>(ox), 0.0, 1.0, -static_cast<double>(oy), 0.0, 0.0, 1.0;
    Eigen::Map<Mat3f> result(out);
    result = (shift * rot).cast<float>();
}

// OIS_OROT's debug line, the same for a row formed and a row copied.
inline void LogOisOrot(float ox, float oy, float theta) {
    EIS_LOGD_IN(SWITCH_OIS, "OIS_OROT", "ox %f, oy %f, theta %f", -ox, -oy, -theta);
}

// OIS_OROT of the inputs whose bits key holds, formed and kept (out of line, as for RotMatOIS).
[[gnu::noinline]] void FormAndKeepOisOrot(KeptResults& kept, int set, const KeptResults::Key& key, float* out) {
    float v[3];
    std::memcpy(v, key.w + 2, sizeof(v));
    FormOisOrot(key.w[0], key.w[1], out, v[0], v[1], v[2]);
    kept.Keep(set, key, out);
}
}  // namespace

extern "C" void OIS_OROT(unsigned height, unsigned width, float* out, float ox, float oy, float theta) {
    // Without rolling-shutter correction every row of a frame has the frame's OIS sample, and the feature warp
    // forms the rows of frames whose matrices the frame's own step formed: recent results are kept by the host
    // thread.
    thread_local KeptResults kept;
    const KeptResults::Key key{{height, width, BitsOf(ox), BitsOf(oy), BitsOf(theta), 0u, 0u, 0u}};
    const int set = KeptResults::SetOf(key);
    if (!kept.Take(set, key, out)) FormAndKeepOisOrot(kept, set, key, out);
    LogOisOrot(ox, oy, theta);
}

void OisOrotRows::WriteLine(float ox, float oy, float theta) { LogOisOrot(ox, oy, theta); }

void OisOrotRows::FormAndHold(const uint32_t* key, float* out, float ox, float oy, float theta) {
    OIS_OROT(key[0], key[1], out, ox, oy, theta);
    std::memcpy(key_, key, sizeof(key_));
    std::memcpy(matrix_, out, sizeof(matrix_));
    held_ = true;
}

int RodriguesTransformation(float rx, float ry, float rz, float* out, int /*unused*/) {
    const float theta = std::sqrt(rx * rx + ry * ry + rz * rz);
    Eigen::Map<Mat3f> result(out);
    result = Rodrigues(rx, ry, rz);
    return theta >= kRodriguesEps ? 1 : 0;
}

Eigen::Matrix<double, 2, 3> GetRotationMatrix2DByEigen(double cx, double cy, double angleDeg, double scale) {
    const double alpha = scale * std::cos(angleDeg * kDegToRad);
    const double beta = scale * std::sin(angleDeg * kDegToRad);
    Eigen::Matrix<double, 2, 3> m;
    m << alpha, beta, (1.0 - alpha) * cx - beta * cy, -beta, alpha, beta * cx + (1.0 - alpha) * cy;
    return m;
}

Eigen::Matrix<double, 2, 3> GetRotationMatrix(double cx, double cy, double angleDeg, double scale) {
    return GetRotationMatrix2DByEigen(cx, cy, angleDeg, scale);
}

void GetNewUvAfterOrc(double angle, int width, int height, double u, double v, double& outU, double& outV) {
    const double a = angle / kDegToRad * kDegToRad;
    const double hw = static_cast<double>(width / 2);
    const double hh = static_cast<double>(height / 2);
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double m[6] = {c, s, (1.0 - c) * hw - s * hh, -s, c, s * hw + (1.0 - c) * hh};
    outU = m[0] * u + m[1] * v + m[2];
    outV = m[3] * u + m[4] * v + m[5];
    EIS_LOGD(SWITCH_GENERAL, "AfterOrc %f %f %f %f %f %f", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void OisWindowRows(int32_t cellExpV, int32_t rows, int32_t srcHeight, int32_t outHeight, int32_t dstHeight,
                   int32_t dstDiffY, int32_t* rowTop, int32_t* rowBot) {
    const float cell = static_cast<float>(int64_t{1} << std::min(std::max(cellExpV, 0), 30));
    const float ph = static_cast<float>(srcHeight - outHeight + dstDiffY);
    const float top = (cell * static_cast<float>(rows - 1) - static_cast<float>(srcHeight)) / 2.0f + ph;
    const int32_t last = std::max(std::min(rows, 32) - 1, 0);
    // Rows are kept inside the grid so the matrices read exist.
    *rowTop = std::min(std::max(static_cast<int32_t>(std::trunc(top / cell)), 0), last);
    *rowBot =
        std::min(std::max(static_cast<int32_t>(std::trunc((top + static_cast<float>(dstHeight)) / cell)), 0), last);
}

namespace {
int32_t SaturatingDiff(int32_t a, int32_t b) {
    const int64_t d = static_cast<int64_t>(a) - b;
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(d, std::numeric_limits<int32_t>::min()),
                                                  std::numeric_limits<int32_t>::max()));
}
}  // namespace

void OisWindowMove(const float* topRow, const float* botRow, int32_t pw, int32_t ph, int32_t outWidth,
                   int32_t outHeight, int32_t* moveX, int32_t* moveY) {
    auto mapX = [](const float* m, float x, float y) { return SaturatingTruncInt32(m[0] * x + m[1] * y + m[2]); };
    auto mapY = [](const float* m, float x, float y) { return SaturatingTruncInt32(m[3] * x + m[4] * y + m[5]); };
    const float x0 = static_cast<float>(pw);
    const float y0 = static_cast<float>(ph);
    const float x1 = static_cast<float>(static_cast<int64_t>(pw) + outWidth);
    const float y1 = static_cast<float>(static_cast<int64_t>(ph) + outHeight);
    const int32_t tlX = mapX(topRow, x0, y0);
    const int32_t tlY = mapY(topRow, x0, y0);
    const int32_t trY = mapY(topRow, x1, y0);
    const int32_t blX = mapX(botRow, x0, y1);
    *moveX = SaturatingDiff(std::min(tlX, blX), pw);
    *moveY = SaturatingDiff(std::min(tlY, trY), ph);
}

namespace {
int32_t FrameRows(const StbFrameInfo* f) { return std::min(std::max(f->gyro_grid_hnum, 0), kStbGridRows); }

int FocalSeqLen(const _stb_header_t* stb) { return std::max(stb->img_num, 1) + 1; }

float FocalOf(const _stb_header_t* stb, int frameNumber) {
    if (stb->focal_length_seq == nullptr) return 0.0f;
    return stb->focal_length_seq[FocalIndexOfFrame(stb, frameNumber)];
}

// One error line per call when the focal length cannot build a camera model.
void ReportUnusableFocal(float focal, const char* what) {
    if (!(focal > 0.0f) || !std::isfinite(focal)) {
        EIS_LOGE("focal length %f is not usable, %s rows are the identity", focal, what);
    }
}
}  // namespace

int FocalIndexOfFrame(const _stb_header_t* stb, int frameNumber) {
    int idx = stb->img_num - frameNumber - stb->oisDelayNum;
    if (stb->img_num == 0) idx += 1;
    return std::min(std::max(idx, 0), FocalSeqLen(stb) - 1);
}

void CalibDistorsionOIS(_stb_header_t* stb, int framesBack) {
    if (stb->OR_OT == nullptr) return;
    StbFrameInfo* f = StbFrameBack(stb, static_cast<int64_t>(framesBack) + stb->oisDelayNum);
    const int32_t n = FrameRows(f);
    const unsigned h = static_cast<unsigned>(std::max(f->srcHeight, 0));
    const unsigned w = static_cast<unsigned>(std::max(f->srcWidth, 0));
    const bool withShift = f->eis3dEnable != 0 && f->enableOis2Gyro == 0;
    // Without rolling-shutter correction every row has the frame's OIS sample: one matrix, copied down the rows.
    OisOrotRows orot;
    for (int32_t i = 0; i < n; ++i) {
        const double* ois = f->gridOisData[i];
        if (withShift) {
            orot.Form(h, w, stb->OR_OT[i], static_cast<float>(ois[0]), static_cast<float>(ois[1]),
                      static_cast<float>(ois[2]));
        } else {
            orot.Form(h, w, stb->OR_OT[i], 0.0f, 0.0f, static_cast<float>(ois[2]));
        }
        if (i == n / 2) {
            const float* m = stb->OR_OT[i];
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,i[%d],oisData=(%f,%f,%f),stb->OR_OT=(%f,%f,%f,%f,%f,%f,%f,%f,%f)",
                     stb->k, i, ois[0], ois[1], ois[2], m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        }
    }
}

void CalcOisCompensationPad(_stb_header_t* stb, StbFrameInfo* frame) {
    if (stb->OR_OT == nullptr) return;
    const int32_t pw = frame->srcWidth - frame->outWidth + frame->dstDiffXY[0];
    const int32_t ph = frame->srcHeight - frame->outHeight + frame->dstDiffXY[1];
    int32_t rowTop = 0;
    int32_t rowBot = 0;
    OisWindowRows(frame->cgsize_exp_v, frame->gyro_grid_hnum, frame->srcHeight, frame->outHeight, frame->dstHeight,
                  frame->dstDiffXY[1], &rowTop, &rowBot);
    EIS_LOGD(SWITCH_GENERAL, "gridRowTop:%d,gridRowBot:%d", rowTop, rowBot);
    OisWindowMove(stb->OR_OT[rowTop], stb->OR_OT[rowBot], pw, ph, frame->outWidth, frame->outHeight, &frame->oisMoveX,
                  &frame->oisMoveY);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,pw:%d,ph:%d,curFrame->oisMoveX:%d,curFrame->oisMoveY:%d", stb->k, pw, ph,
             frame->oisMoveX, frame->oisMoveY);
}

extern "C" void GetHomographyOfGridModOis(_stb_header_t* stb, int frameNumber, const float* smoothRot, int oisLag,
                                          int code) {
    if (stb->T2b == nullptr || smoothRot == nullptr) return;
    const StbFrameInfo* f = StbFrameBack(stb, static_cast<int64_t>(frameNumber) + oisLag);
    const int focalIdx = FocalIndexOfFrame(stb, frameNumber);
    const float focal = FocalOf(stb, frameNumber);
    EIS_LOGD(SWITCH_GENERAL, "frameNumber:%d,oisDelay:%d,focalIdx:%d,stb->focal_length_seq[focalIdx]:%f", frameNumber,
             oisLag, focalIdx, focal);
    ReportUnusableFocal(focal, "T2b");
    const int32_t n = FrameRows(f);
    const int32_t centre = n / 2;
    const float w = static_cast<float>(f->srcWidth);
    const float h = static_cast<float>(f->srcHeight);
    // With ORC on every row has no shift: the rows' matrices are formed together (none of them writes a line).
    const bool unshifted = stb->isOrcEnable != 0;
    if (unshifted) {
        float rx[kStbGridRows];
        float ry[kStbGridRows];
        float rz[kStbGridRows];
        float* rows[kStbGridRows];
        for (int32_t i = 0; i < n; ++i) {
            const double* g = f->gridRots[i];
            rows[i] = stb->T2b[i];
            if (f->eis3dEnable != 0) {
                const float* s = smoothRot + 3 * centre;
                rx[i] = static_cast<float>(s[0] - g[0]);
                ry[i] = static_cast<float>(s[1] - g[1]);
                rz[i] = static_cast<float>(s[2] - g[2]);
            } else {
                rx[i] = 0.0f;
                ry[i] = 0.0f;
                rz[i] = 0.0f;
            }
        }
        RotMatOISRows(n, rx, ry, rz, 0.0f, 0.0f, w, h, focal, rows);
    }
    for (int32_t i = 0; i < n; ++i) {
        const double* g = f->gridRots[i];
        float* out = stb->T2b[i];
        if (!unshifted) {
            const float* s = smoothRot + 3 * i;
            RotMatOIS(out, static_cast<float>(s[0] - g[0]), static_cast<float>(s[1] - g[1]),
                      static_cast<float>(s[2] - g[2]), -static_cast<float>(f->gridOisData[i][0]),
                      -static_cast<float>(f->gridOisData[i][1]), w, h, focal);
        }
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d,i[%d],code:%d,isOrcEnable:%d,eis3dEnable:%d,gridRotsCet=(%f,%f,%f),smoothTraj=(%f,%f,%f),"
                 "gridOisData=(%f,%f),stb->T2b=(%f,%f,%f,%f,%f,%f,%f,%f,%f)",
                 stb->k, i, code, stb->isOrcEnable, f->eis3dEnable, g[0], g[1], g[2], smoothRot[3 * i],
                 smoothRot[3 * i + 1], smoothRot[3 * i + 2], f->gridOisData[i][0], f->gridOisData[i][1], out[0], out[1],
                 out[2], out[3], out[4], out[5], out[6], out[7], out[8]);
    }
}

extern "C" void GetHomographyOfGridRst(_stb_header_t* stb, int frameNumber, int oisLag) {
    if (stb->t2bRS == nullptr) return;
    const StbFrameInfo* f = StbFrameBack(stb, static_cast<int64_t>(frameNumber) + oisLag);
    const int focalIdx = FocalIndexOfFrame(stb, frameNumber);
    const float focal = FocalOf(stb, frameNumber);
    EIS_LOGD(SWITCH_GENERAL, "frameNum:%d,oisDelay:%d,focalIdx:%d,stb->focal_length_seq[focalIdx]:%f", frameNumber,
             oisLag, focalIdx, focal);
    ReportUnusableFocal(focal, "t2bRS");
    const int32_t n = FrameRows(f);
    const double* c = f->gridRots[n / 2];
    const float w = static_cast<float>(f->srcWidth);
    const float h = static_cast<float>(f->srcHeight);
    for (int32_t i = 0; i < n; ++i) {
        const double* g = f->gridRots[i];
        if (f->eis3dEnable != 0 && stb->enableOis2Gyro == 0) {
            RotMatOIS(stb->t2bRS[i], static_cast<float>(c[0] - g[0]), static_cast<float>(c[1] - g[1]),
                      static_cast<float>(c[2] - g[2]), 0.0f, 0.0f, w, h, focal);
        } else {
            RotMatOIS(stb->t2bRS[i], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, w, h, focal);
        }
        if (i == 0) {
            const float* m = stb->t2bRS[i];
            EIS_LOGD(SWITCH_GENERAL,
                     "stb->k:%d,i[%d],gridRots=(%f,%f,%f),rot_center=(%f,%f,%f),gridOisData=(%f,%f),"
                     "stb->t2bRS=(%f,%f,%f,%f,%f,%f,%f,%f,%f)",
                     stb->k, i, g[0], g[1], g[2], c[0], c[1], c[2], f->gridOisData[i][0], f->gridOisData[i][1], m[0],
                     m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        }
    }
}

void GetHomographyRotCenter(const StbFrameInfo* frame, const std::vector<double>& rowRots,
                            const std::vector<double>& centre, float focal, float* const* out) {
    if (centre.size() < 3) return;
    const int32_t n = std::min(FrameRows(frame), static_cast<int32_t>(rowRots.size() / 3));
    for (int32_t j = 0; j < n; ++j) {
        RotMatOIS(out[j], static_cast<float>(rowRots[3 * j] - centre[0]),
                  static_cast<float>(rowRots[3 * j + 1] - centre[1]),
                  static_cast<float>(rowRots[3 * j + 2] - centre[2]), 0.0f, 0.0f, static_cast<float>(frame->srcWidth),
                  static_cast<float>(frame->srcHeight), focal);
    }
}

extern "C" void EstimationOISHomography(_stb_header_t* stb, StbFrameInfo* frame) {
    if (stb->isOrcEnable != 0) CalibDistorsionOIS(stb, stb->img_num - stb->oisDelayNum);
    CalcOisCompensationPad(stb, frame);
}
