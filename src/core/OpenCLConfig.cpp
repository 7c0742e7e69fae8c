// Interface-frame slots of the ORB front end: cleared at creation, delay count per start.
#include "core/EisInitRelease.h"
#include "logging/EisLog.h"

int InitInterfaceFrame(int delayNum, InterfaceFrameBlock* block) {
    if (block == nullptr) return 0;
    block->delayNum = delayNum;
    block->counter = 0;
    for (int i = 0; i < kStbInterfaceSlots; ++i) {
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
    return stb != nullptr && stb->interfaceFrames.counter > stb->interfaceFrames.delayNum;
}
