// Camera model of a row homography, in single precision.
#include "core/eis/EisHomography.h"

#include <Eigen/Core>
#include <cmath>

namespace {
constexpr float kZeroRotation = 2.220446e-16f;
}

extern "C" void RotMatOIS(float* out, float rx, float ry, float rz, float ox, float oy, float width, float height,
                          float focal) {
    // Gyro x and y are image y and x; the correction undoes the rotation.
    const Eigen::Vector3f v(-ry, -rx, -rz);
    const float theta = v.norm();
    Eigen::Matrix3f r = Eigen::Matrix3f::Identity();
    if (theta >= kZeroRotation) {
        const Eigen::Vector3f k = v / theta;
        Eigen::Matrix3f cross;
        cross << 0.0f, -k.z(), k.y(), k.z(), 0.0f, -k.x(), -k.y(), k.x(), 0.0f;
        r = cosf(theta) * Eigen::Matrix3f::Identity() + (1.0f - cosf(theta)) * (k * k.transpose()) +
            sinf(theta) * cross;
    }
    const float cx = width / 2.0f;
    const float cy = height / 2.0f;
    Eigen::Matrix3f kOut;
    kOut << focal, 0.0f, cx + ox, 0.0f, focal, cy + oy, 0.0f, 0.0f, 1.0f;
    Eigen::Matrix3f kInInv;
    kInInv << 1.0f / focal, 0.0f, -cx / focal, 0.0f, 1.0f / focal, -cy / focal, 0.0f, 0.0f, 1.0f;
    const Eigen::Matrix3f h = focal * (kOut * r * kInInv);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i * 3 + j] = h(i, j);
    }
}
