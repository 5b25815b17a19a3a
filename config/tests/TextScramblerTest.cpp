#include "config/TextScrambler.h"
#include "platform/Failure.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarn;
using namespace tarn::config;

namespace {

QString allCodesUpTo(int last)
{
    QString text;
    for (int code = 0; code <= last; ++code)
        text.append(fromCp1252(code));
    return text;
}

void expectInvalidCall(const std::function<void()>& call)
{
    try {
        call();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 5);
        EXPECT_EQ(f.description(), QStringLiteral("Invalid procedure call or argument"));
    }
}

} // namespace

TEST(CodePage1252, EveryByteConvertsBothWays)
{
    for (int code = 0; code <= 255; ++code) {
        const QChar c = fromCp1252(code);
        ASSERT_FALSE(c.isNull() && code != 0) << code;
        EXPECT_EQ(toCp1252(c), code) << code;
    }
    EXPECT_EQ(fromCp1252(0x80), QChar(0x20AC));
    EXPECT_EQ(fromCp1252(0x9F), QChar(0x0178));
    EXPECT_EQ(fromCp1252(0xE9), QChar(0x00E9));
    // The five codes the code page leaves open keep their own value.
    for (const int open : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(fromCp1252(open), QChar(char16_t(open)));
    EXPECT_TRUE(fromCp1252(256).isNull());
    EXPECT_TRUE(fromCp1252(-1).isNull());
    EXPECT_EQ(toCp1252(QChar(0x4E2D)), -1); // a Chinese character
    EXPECT_EQ(toCp1252(QChar(0x0080)), -1); // C1 control with a defined 1252 code
}

TEST(TextScrambler, KnownValuesAndEmptyText)
{
    // 'A' 0x41: + 0x21 = 0x62, xor 0x0F = 0x6D 'm'.
    EXPECT_EQ(scramble(QStringLiteral("A")), QStringLiteral("m"));
    EXPECT_EQ(unscramble(QStringLiteral("m")), QStringLiteral("A"));
    EXPECT_EQ(scramble(QString()), QString());
    EXPECT_EQ(unscramble(QString()), QString());
}

TEST(TextScrambler, RoundTripOfEveryCodeThatFits)
{
    const QString text = allCodesUpTo(255 - ScrambleAddend);
    const QString scrambled = scramble(text);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(unscramble(scrambled), text);
}

TEST(TextScrambler, PrintableTextStaysPrintable)
{
    const QString text = QStringLiteral("Sander System 28.7 feet <&> \"quoted\" ~ 110 F");
    for (const QChar c : scramble(text)) {
        const int code = toCp1252(c);
        EXPECT_GE(code, 0x20) << int(c.unicode());
    }
}

TEST(TextScrambler, CodesOutsideTheByteRangeFail)
{
    // 0xDF + 0x21 = 0x100: no longer a byte.
    expectInvalidCall([] { scramble(QString(QChar(0xDF))); });
    expectInvalidCall([] { scramble(QStringLiteral("Gr\u00FC\u00DFe")); });
    // 0x01 xor 0x0F = 0x0E, minus 0x21 is negative.
    expectInvalidCall([] { unscramble(QStringLiteral("ok\u0001")); });
    // Not in the code page at all.
    expectInvalidCall([] { scramble(QStringLiteral("\u4E2D\u6587")); });
    expectInvalidCall([] { unscramble(QStringLiteral("\u4E2D")); });
}
