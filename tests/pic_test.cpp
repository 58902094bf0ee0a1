// The 8259 pair through its ports: initialisation words that move the vector
// base, specific and non-specific EOIs, the ISR read through OCW3, and the
// fully nested priority with the cascade.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/pic.h"

namespace {

constexpr uint16_t primary_cmd = 0x20, primary_data = 0x21;
constexpr uint16_t secondary_cmd = 0xA0, secondary_data = 0xA1;
constexpr uint8_t ocw3_read_irr = 0x0A, ocw3_read_isr = 0x0B, ocw3_nop = 0x08;
constexpr uint8_t eoi = 0x20;
constexpr uint8_t specific_eoi(int line) {
    return static_cast<uint8_t>(0x60 | line);
}
constexpr uint8_t bit(int line) {
    return static_cast<uint8_t>(1u << line);
}

// The vector the CPU takes now, or -1.
int take(pc::PicPair& pic) {
    std::optional<uint8_t> v = pic.acknowledge();
    return v ? *v : -1;
}

// Both controllers set up as the BIOS leaves them, every line unmasked.
pc::PicPair bios_pair() {
    pc::PicPair pic;
    for (uint16_t cmd : {primary_cmd, secondary_cmd}) {
        const bool primary = cmd == primary_cmd;
        pic.write_port(cmd, 0x11);
        pic.write_port(cmd + 1, primary ? 0x08 : 0x70);
        pic.write_port(cmd + 1, primary ? 0x04 : 0x02);
        pic.write_port(cmd + 1, 0x01);
        pic.write_port(cmd + 1, 0x00);
    }
    return pic;
}

TEST(Pic, InitialisationWordsSetTheVectorBase) {
    // ICW1 says whether ICW3 (cascade) and ICW4 follow; the byte after the
    // last of them is the mask again.
    struct Case {
        const char* name;
        uint8_t icw1;
        std::vector<uint8_t> icws; // ICW2 onwards
    };
    const Case cases[] = {
        {"cascade, ICW4", 0x11, {0x50, 0x04, 0x01}},
        {"cascade, no ICW4", 0x10, {0x50, 0x04}},
        {"single, ICW4", 0x13, {0x50, 0x01}},
        {"single, no ICW4", 0x12, {0x50}},
        {"low bits of ICW2 ignored", 0x11, {0x57, 0x04, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::PicPair pic = bios_pair();
        pic.write_port(primary_data, 0xFF);
        pic.write_port(primary_cmd, c.icw1);
        EXPECT_EQ(pic.primary().imr(), 0x00); // ICW1 clears the mask
        for (uint8_t icw : c.icws)
            pic.write_port(primary_data, icw);
        EXPECT_EQ(pic.read_port(primary_data), 0x00); // no ICW taken for a mask
        pic.write_port(primary_data, 0xF7);           // OCW1: only IRQ 3
        EXPECT_EQ(pic.read_port(primary_data), 0xF7);
        pic.pulse_irq(5);
        pic.pulse_irq(3);
        EXPECT_EQ(take(pic), 0x53);
        EXPECT_EQ(take(pic), -1); // IRQ 5 stays masked
    }
}

TEST(Pic, SecondaryReprogrammedDeliversThroughTheCascade) {
    pc::PicPair pic = bios_pair();
    pic.write_port(secondary_cmd, 0x11);
    pic.write_port(secondary_data, 0x28);
    pic.write_port(secondary_data, 0x02);
    pic.write_port(secondary_data, 0x01);
    pic.write_port(secondary_data, 0x00);
    pic.pulse_irq(12);
    EXPECT_EQ(take(pic), 0x2C);
    EXPECT_EQ(pic.primary().isr(), bit(2));
    EXPECT_EQ(pic.secondary().isr(), bit(4));
}

TEST(Pic, EoiClearsTheBitItNames) {
    struct Case {
        const char* name;
        uint8_t ocw2;
        uint8_t isr_after;
    };
    // IRQ 5 in service, interrupted by IRQ 3.
    const Case cases[] = {
        {"non-specific: the highest in service", eoi, bit(5)},
        {"specific 5: the interrupted one", specific_eoi(5), bit(3)},
        {"specific 3", specific_eoi(3), bit(5)},
        {"specific 7: not in service, nothing", specific_eoi(7), bit(3) | bit(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::PicPair pic = bios_pair();
        pic.pulse_irq(5);
        ASSERT_EQ(take(pic), 0x0D);
        pic.pulse_irq(3);
        ASSERT_EQ(take(pic), 0x0B);
        pic.write_port(primary_cmd, c.ocw2);
        EXPECT_EQ(pic.primary().isr(), c.isr_after);
    }
}

TEST(Pic, Ocw3ChoosesWhatTheCommandPortReads) {
    pc::PicPair pic = bios_pair();
    pic.write_port(primary_data, bit(6) ^ 0xFF); // only IRQ 6 delivered
    pic.pulse_irq(6);
    ASSERT_EQ(take(pic), 0x0E);
    pic.pulse_irq(1); // masked: stays requested
    struct Step {
        const char* name;
        uint8_t ocw3;
        uint8_t reads;
    };
    const Step steps[] = {
        {"IRR after initialisation", 0, bit(1)},
        {"ISR selected", ocw3_read_isr, bit(6)},
        {"no register bit: the choice stays", ocw3_nop, bit(6)},
        {"IRR selected again", ocw3_read_irr, bit(1)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.ocw3 != 0) pic.write_port(primary_cmd, s.ocw3);
        EXPECT_EQ(pic.read_port(primary_cmd), s.reads);
        EXPECT_EQ(pic.read_port(primary_data), bit(6) ^ 0xFF); // the mask as ever
    }
    // A new initialisation goes back to the IRR.
    pic.write_port(primary_cmd, ocw3_read_isr);
    pic.write_port(primary_cmd, 0x11);
    EXPECT_EQ(pic.read_port(primary_cmd), 0x00);
}

TEST(Pic, FullyNestedPriority) {
    pc::PicPair pic = bios_pair();
    pic.pulse_irq(5);
    ASSERT_EQ(take(pic), 0x0D);
    // In service, 5 holds off itself and everything below it...
    pic.pulse_irq(7);
    pic.pulse_irq(6);
    EXPECT_FALSE(pic.has_pending());
    EXPECT_EQ(take(pic), -1);
    // ...but not a higher line, and a masked one blocks nothing.
    pic.write_port(primary_data, bit(1));
    pic.pulse_irq(1);
    pic.pulse_irq(4);
    EXPECT_EQ(take(pic), 0x0C);
    pic.write_port(primary_cmd, eoi); // ends 4
    EXPECT_EQ(take(pic), -1);
    pic.write_port(primary_cmd, eoi); // ends 5
    EXPECT_EQ(take(pic), 0x0E);       // then by priority
    pic.write_port(primary_cmd, eoi);
    EXPECT_EQ(take(pic), 0x0F);
    pic.write_port(primary_cmd, eoi);
    pic.write_port(primary_data, 0x00);
    EXPECT_EQ(take(pic), 0x09);
}

TEST(Pic, CascadeInServiceHoldsTheSecondaryUntilThePrimaryEoi) {
    pc::PicPair pic = bios_pair();
    pic.pulse_irq(12);
    ASSERT_EQ(take(pic), 0x74);
    // IRQ 9 outranks 12 on the secondary, but the primary has IRQ 2 in
    // service: nothing through the cascade, while IRQ 1 still gets in.
    pic.pulse_irq(9);
    pic.pulse_irq(3);
    EXPECT_EQ(take(pic), -1);
    pic.pulse_irq(1);
    EXPECT_EQ(take(pic), 0x09);
    pic.write_port(primary_cmd, eoi); // ends 1
    pic.write_port(secondary_cmd, eoi);
    EXPECT_EQ(take(pic), -1);
    pic.write_port(primary_cmd, eoi); // ends 2
    EXPECT_EQ(take(pic), 0x71);
    pic.write_port(secondary_cmd, eoi);
    pic.write_port(primary_cmd, eoi);
    EXPECT_EQ(take(pic), 0x0B);
}

} // namespace
