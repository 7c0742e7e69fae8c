// Property store and debug switches of this platform: nothing is set, every switch starts off.
#include <gtest/gtest.h>

#include "platform/properties/debug_switches.h"
#include "platform/properties/system_properties.h"

namespace {

// Checks the starting state of the platform layer. A property query returns -1 for each name
// tried, empties the buffer it is given and accepts a null buffer of size 0; the switches, the
// dump flags and the offline log are off.
TEST(SystemProperties, EveryQueryAnswersNotSetAndEmptiesTheValue) {
    for (const char* name : {"vendor.vurava.eis_switch_open", "vendor.debug.vurava.openlog", "", "x.y"}) {
        char value[16];
        // A first byte other than zero shows that the query itself writes the terminator.
        value[0] = 'q';
        EXPECT_EQ(RuvoGetSystemProperty(name, value, sizeof(value)), -1) << name;
        EXPECT_EQ(value[0], '\0') << name;
    }
    EXPECT_EQ(RuvoGetSystemProperty("a", nullptr, 0), -1);
}

TEST(DebugSwitches, AllOffAtLoad) {
    for (int i = 0; i < RUVOV3_SWITCH_COUNT; ++i) EXPECT_EQ(static_cast<int>(g_switch[i]), 0) << i;
    for (int i = 0; i < RUVOV3_DUMP_COUNT; ++i) EXPECT_EQ(static_cast<int>(g_dump[i]), 0) << i;
    EXPECT_FALSE(OfflineLogIsOpen());
}

}  // namespace
