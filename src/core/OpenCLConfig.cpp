// Interface-frame slots of the ORB front end: cleared at creation, delay count per start; the per-frame ORB job
// and result schedules over them.
#include "core/EisInitRelease.h"
#include "core/orb/ORBProcess.h"
#include "logging/EisLog.h"

// Manages the ring of interface frames the ORB front end works on. InitInterfaceFrame clears the
// slots, OrbProcessSchedule hands over the slot one behind writeIndex, and UpdateOrbResultSchedule
// collects the result of the slot two behind. Nothing here moves writeIndex or counts frames up,
// so the caller must do that in step with the frame ring.
int InitInterfaceFrame(int delayNum, InterfaceFrameBlock* block) {
    if (block == nullptr) return 0;
    block->delayNum = delayNum;
    block->counter = 0;
    for (int i = 0; i < kStbInterfaceSlots; ++i) {
        // Only the pointers are reset; nothing they point to is freed here.
        block->frames[i].orbResultPointer = nullptr;
        block->framesB[i].orbResultPointer = nullptr;
        block->slotStates[i] = -1;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "delayNum:%d", delayNum);
    return 0;
}

int UpdateInterfaceFrameInfo(InterfaceFrameBlock* block, int delayNum) {
    if (block != nullptr) block->delayNum = delayNum;
    return 0;
}

bool InterfaceFrameDelayOK(const _stb_header_t* stb) {
    // Strictly above: with delayNum 2 the answer turns true at counter 3.
    return stb != nullptr && stb->interfaceFrames.counter > stb->interfaceFrames.delayNum;
}

namespace {

int SlotIndex(int32_t writeIndex, int back) {
    // Adding the slot count before subtracting keeps the value from going negative at the wrap:
    // writeIndex 0 with back 1 gives the last slot.
    return ((writeIndex % kStbInterfaceSlots) + kStbInterfaceSlots - back) % kStbInterfaceSlots;
}

}  // namespace

int OrbProcessSchedule(_stb_header_t* stb) {
    if (stb == nullptr || stb->frameRing == nullptr) return RC_Error;
    InterfaceFrameBlock& block = stb->interfaceFrames;
    const int slot = SlotIndex(block.writeIndex, 1);
    OpenClFrameInfoTag* frame = &block.frames[slot];
    StbFrameInfo* cur = StbFrameBack(stb, 0);
    cur->frameCameraId = stb->cameraId;
    cur->frameSensorId = stb->sensorId;
    EIS_LOGD(
        SWITCH_WORKFLOW,
        "curFrame->timeStamp %lld, curFrame->width %ld, curFrame->height %ld, curFrame->stride %ld, frameFormat %d",
        static_cast<long long>(frame->timeStamp), static_cast<long>(frame->width), static_cast<long>(frame->height),
        static_cast<long>(frame->stride), frame->frameFormat);
    EIS_LOGD(SWITCH_FP, "cur proc %d, time %llu", slot,
             static_cast<unsigned long long>(block.companions[slot].timeStamp));
    EIS_LOGD(SWITCH_FP, "orb enable: %d.", cur->orbEnable);
    // No job is started, yet 0 is returned, so the caller cannot tell this from a job handed over.
    // The camera and sensor ids are already stored by then.
    if (stb->ORBHandle == nullptr || cur->orbEnable == 0) return 0;
    // Set anew for each job, as luxIdx belongs to the frame: 100 still allows it, 101 turns it
    // off.
    stb->ORBHandle->isRansacOn = stb->isRansacOn != 0 && cur->luxIdx < 101 ? 1 : 0;
    EIS_LOGD(SWITCH_GENERAL, "stb->isRansacOn:%d,curFrameInfo->luxIdx:%d", stb->isRansacOn, cur->luxIdx);
    const ResultCode rc = OrbProcess(stb->ORBHandle, frame, static_cast<unsigned>(cur->frameCameraId),
                                     static_cast<unsigned>(cur->frameSensorId), stb->streamName);
    if (rc != RC_OK) {
        EIS_LOGE("orb process failed, code %d", rc);
        return RC_Error;
    }
    EIS_LOGD(SWITCH_FP, "k %d, orb process cur %d", stb->k, slot);
    return 0;
}

int UpdateOrbResultSchedule(_stb_header_t* stb) {
    if (stb == nullptr || stb->frameRing == nullptr) return RC_Error;
    InterfaceFrameBlock& block = stb->interfaceFrames;
    const int slot = SlotIndex(block.writeIndex, 2);
    OpenClFrameInfoTag* frame = &block.frames[slot];
    // Two frames back, matching the slot chosen above, so that the log shows the settings of the
    // frame the result belongs to.
    const StbFrameInfo* two = StbFrameBack(stb, 2);
    EIS_LOGD(SWITCH_GENERAL, "get result %d, orb enable: %d.", slot, two->orbEnable);
    const ResultCode rc = UpdateOrbResult(stb->ORBHandle, frame);
    if (rc != RC_OK) EIS_LOGE("UpdateOrbResult failed, code %d", rc);
    EIS_LOGD(SWITCH_FP, "k %d, tele %d, superEIS %d, tripod %d, valid zoom %d(%lf), index %d orb get result num %d",
             stb->k, two->frameSensorId == 8 ? 1 : 0, two->isSuperMarco, two->deviceOnTripod,
             two->zoomRatioVis > 0.0f ? 1 : 0, static_cast<double>(two->zoomRatioVis), slot,
             frame->orbResultPointer != nullptr ? frame->orbResultPointer->matchedNum : 0);
    return rc;
}
