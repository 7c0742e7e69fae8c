// Camera model of a row homography: rotation difference and OIS shift to a 3 x 3 matrix.
#ifndef RUVOV3_CORE_EIS_EISHOMOGRAPHY_H
#define RUVOV3_CORE_EIS_EISHOMOGRAPHY_H

#ifdef __cplusplus
extern "C" {
#endif

// out (9 floats, row-major) = f K_out R K_in^-1, R the Rodrigues rotation of (-ry, -rx, -rz);
// K_in centred at (w/2, h/2), K_out at (w/2 + ox, h/2 + oy). Not normalised: apply projectively.
void RotMatOIS(float* out, float rx, float ry, float rz, float ox, float oy, float width, float height, float focal);

#ifdef __cplusplus
}
#endif

#endif
