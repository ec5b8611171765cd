// The explorer's rows as CSV: a header naming every column, the readings of a
// register and its pair, a gap's reason, a bit; fields that hold a comma or a
// quote quoted.
#include "model/explorer_csv.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

// Builds a holding-register row whose 32-bit pair is read from four bytes, with its own 16-bit
// word taken as the pair's first word.
AddressReading RegisterRow(std::uint16_t address, std::array<std::uint8_t, 4> pairBytes) {
    AddressReading row;
    row.address = address;
    row.pair = ReadPair(pairBytes);
    row.word = row.pair->words[0];
    return row;
}

TEST(ExplorerCsv, HeadersNameEveryReadingInTheirLanguage) {
    EXPECT_EQ(ExplorerCsvHeader(ModbusReadTable::HoldingRegisters),
              "地址,结果,十六进制,无符号16位,有符号16位,无符号32位（高字在前）,"
              "有符号32位（高字在前）,Float 0 1 2 3（高字在前，ABCD）,"
              "Float 3 2 1 0（低字在前，字节互换，DCBA）,Float 1 0 3 2（高字在前，字节互换，BADC）,"
              "Float 2 3 0 1（低字在前，CDAB）\r\n");
    const std::string english =
        ExplorerCsvHeader(ModbusReadTable::HoldingRegisters, Language::English);
    // The English header has commas inside this column name, so the field is quoted.
    EXPECT_NE(english.find(",\"Float 0 1 2 3 (high word first, ABCD)\","), std::string::npos)
        << english;
    EXPECT_EQ(ExplorerCsvHeader(ModbusReadTable::Coils), "地址,结果,值\r\n");
}

TEST(ExplorerCsv, ALinePerAddress) {
    // 10.0 in the order 2 3 0 1: 00 00 41 20.
    const AddressReading pair = RegisterRow(20, {0x00, 0x00, 0x41, 0x20});
    const std::string line = ExplorerCsvLine(pair, ModbusReadTable::HoldingRegisters);
    // The first word 0x0000 gives 0 and 0. The pair read high word first is 0x00004120 = 16672,
    // signed and unsigned alike.
    EXPECT_EQ(line.rfind("20,,0x0000,0,0,16672,16672,", 0), 0u) << line;
    // The last column reads the order 2 3 0 1, which turns these bytes into 10.
    EXPECT_EQ(line.substr(line.rfind(',')), ",10\r\n") << line;

    AddressReading second;
    second.address = 21;
    second.word = ReadWord(0xFFFF);
    // A row with a word but no pair stops after the 16-bit columns: 0xFFFF shows as 65535 and -1.
    EXPECT_EQ(ExplorerCsvLine(second, ModbusReadTable::HoldingRegisters),
              "21,,0xFFFF,65535,-1\r\n");

    AddressReading gap;
    gap.address = 31;
    gap.outcome = AddressOutcome::IllegalAddress;
    // A gap puts its reason in the result column and nothing after it, in the chosen language and
    // for either table.
    EXPECT_EQ(ExplorerCsvLine(gap, ModbusReadTable::HoldingRegisters), "31,非法地址\r\n");
    EXPECT_EQ(ExplorerCsvLine(gap, ModbusReadTable::Coils, Language::English),
              "31,illegal data address\r\n");

    AddressReading coil;
    coil.address = 2;
    coil.bit = true;
    // A coil leaves the result empty and writes its bit as 1.
    EXPECT_EQ(ExplorerCsvLine(coil, ModbusReadTable::Coils), "2,,1\r\n");
}

}  // namespace
}  // namespace kvx
