// Boundary keeping: pulls a proposed smoothed rotation back toward the raw one until the output window's
// corners stay inside the 3-D crop pads.
#ifndef RUVOV3_CORE_EIS_BOUNDARYKEEP_H
#define RUVOV3_CORE_EIS_BOUNDARYKEEP_H

struct _stb_header_t;

// Trial homographies in T2b for the frame idx + oisDelayNum back, rotated to rot (x, y, z).
void GetHomographyOfGridModOisBound(_stb_header_t* stb, int idx, const float* rot, int oisDelayNum);
// Four-corner test of the trial homographies: 1 when a corner leaves its pad; writes hitRatioX, hitRatioY.
int Calc4cornerInv(_stb_header_t* stb, int idx);
// Adjust rot in place; ishit keeps the last test's outcome.
void BoundaryKeepSlerp(_stb_header_t* stb, float* rot, int idx);
void BoundaryKeepDefault(_stb_header_t* stb, float* rot, int idx);

// Building blocks; the stream argument is not read.
void ToQuaternion(_stb_header_t* stb, const float* euler, float* q);
void Qua2Euler1(_stb_header_t* stb, const float* q, float* euler);
void Qua2Euler2(_stb_header_t* stb, const float* q, float* euler);
// out = slerp(qa, qb, t); qb is negated in place when qa . qb < 0.
void Slerp(_stb_header_t* stb, const float* qa, float* qb, float* out, float t);
// Shifts both triples per axis by the same multiple of pi; offset receives that shift.
void NumArrayClac(_stb_header_t* stb, const float* a, const float* b, float* aWrapped, float* bWrapped, float* offset);
float Norm(_stb_header_t* stb, const float* a, const float* b, int n);
// Truncation toward zero.
void fix(float in, float* out);
// -1 below 0, else 1 (also for 0 and NaN).
void Sign(float in, int* out);

#endif
