// The 8042's aux port: bytes to the device through 0xD4, bytes from it one
// at a time in the output buffer with AUX OBF and IRQ 12, the command byte
// and the controller's own answers.
#include <gtest/gtest.h>

#include <vector>

#include "pc/kbc8042.h"
#include "tests/support/device_rig.h"

namespace {

using namespace pc::kbc;

// The controller with its IRQ 12 line counted and a device on the aux port
// that keeps what it is sent.
struct Rig : test::DeviceRig {
    bool irq = false;
    int edges = 0;
    pc::Kbc8042 kbc{scheduler, clock(), [this](bool level) {
                        edges += level && !irq;
                        irq = level;
                    }};
    std::vector<uint8_t> device_got;
    Rig() {
        kbc.connect_aux([this](uint8_t b) { device_got.push_back(b); });
    }
    void command_byte(uint8_t v) {
        kbc.write_command(cmd_write_command_byte);
        kbc.write_data(v);
    }
};

TEST(Kbc8042, WriteToAuxReachesTheDeviceAfterItsCableTime) {
    Rig r;
    r.kbc.write_command(cmd_write_aux);
    EXPECT_EQ(r.kbc.read_status() & (status_ibf | status_command), status_command);
    r.kbc.write_data(0xF4);
    r.run_for(pc::Kbc8042::aux_byte_time_us - 1);
    EXPECT_TRUE(r.device_got.empty());
    r.run_for(1);
    EXPECT_EQ(r.device_got, std::vector<uint8_t>{0xF4});
    r.kbc.write_data(0x11); // without 0xD4 it would be the keyboard's: nothing
    r.run_for(5000);
    EXPECT_EQ(r.device_got.size(), 1u);
}

TEST(Kbc8042, DeviceBytesComeOneAtATimeWithIrq12) {
    Rig r;
    r.kbc.write_command(cmd_enable_aux);
    r.command_byte(cb_system | cb_aux_irq);
    r.kbc.aux_device_sends(0xFA);
    r.kbc.aux_device_sends('Z');
    EXPECT_EQ(r.kbc.read_status() & (status_obf | status_aux_obf), status_obf | status_aux_obf);
    EXPECT_TRUE(r.irq);
    EXPECT_EQ(r.kbc.read_data(), 0xFA);
    EXPECT_FALSE(r.irq);
    EXPECT_FALSE(r.kbc.read_status() & status_obf); // the next waits in the device
    r.run_for(pc::Kbc8042::aux_byte_time_us);
    EXPECT_TRUE(r.irq);
    EXPECT_EQ(r.kbc.read_data(), 'Z');
    EXPECT_EQ(r.edges, 2);
}

TEST(Kbc8042, DisabledAuxHoldsBytesAndNoIrqWithoutTheCommandBit) {
    Rig r;
    r.kbc.write_command(cmd_disable_aux);
    r.kbc.aux_device_sends('a');
    EXPECT_FALSE(r.kbc.read_status() & status_obf);
    r.kbc.write_command(cmd_enable_aux);
    EXPECT_TRUE(r.kbc.read_status() & status_aux_obf);
    EXPECT_FALSE(r.irq);                        // aux interrupt bit of the command byte is off
    r.kbc.write_command(cmd_read_command_byte); // the controller's answer replaces it
    uint8_t cb = r.kbc.read_data();
    EXPECT_FALSE(cb & cb_aux_irq);
    EXPECT_FALSE(cb & cb_aux_disabled);
}

TEST(Kbc8042, ControllerAnswers) {
    Rig r;
    r.kbc.write_command(cmd_test_aux);
    EXPECT_EQ(r.kbc.read_status() & (status_obf | status_aux_obf), status_obf);
    EXPECT_EQ(r.kbc.read_data(), 0x00);
    r.command_byte(0x47);
    r.kbc.write_command(cmd_read_command_byte);
    EXPECT_EQ(r.kbc.read_data(), 0x47);
    r.kbc.write_command(cmd_disable_keyboard);
    r.kbc.write_command(cmd_read_command_byte);
    EXPECT_EQ(r.kbc.read_data(), 0x47 | cb_keyboard_disabled);
    // No device on the port: the byte times out and the controller says 0xFE.
    r.kbc.connect_aux(nullptr);
    r.kbc.write_command(cmd_write_aux);
    r.kbc.write_data(0xF4);
    r.run_for(pc::Kbc8042::aux_byte_time_us);
    EXPECT_EQ(r.kbc.read_status() & (status_aux_obf | status_timeout),
              status_aux_obf | status_timeout);
    EXPECT_EQ(r.kbc.read_data(), aux_resend);
}

} // namespace
