// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the send field's options add to a line: the ending under each choice, in the line's last
// write or after its closing pause, and the pause between pasted lines in whole ticks.
#include "session/SendOptions.h"

#include <gtest/gtest.h>

namespace {

TSendStep Send(const QByteArray& Bytes)
{
    return TSendStep{TSendStep::Send, Bytes, 0};
}

TSendStep Pause(int Ticks)
{
    return TSendStep{TSendStep::Pause, {}, Ticks};
}

// The steps as text: "s:bytes" for a write, "p:ticks" for a pause.
QStringList Described(const std::vector<TSendStep>& Steps)
{
    QStringList Text;
    for (const TSendStep& Step : Steps)
        Text.append(Step.Kind == TSendStep::Send ? QStringLiteral("s:") + QString::fromLatin1(Step.Bytes)
                                                 : QStringLiteral("p:%1").arg(Step.Ticks));
    return Text;
}

struct TEndingCase {
    const char* Name;
    int LineEnd;
    std::vector<TSendStep> Line;
    QStringList Sent;
};

class SendEndings : public testing::TestWithParam<TEndingCase> {};

TEST_P(SendEndings, GoInTheLastWriteOrAfterTheClosingPause)
{
    const TEndingCase& Case = GetParam();
    TSendOptions Options;
    Options.SetLineEnd(Case.LineEnd);
    std::vector<TSendStep> Steps = Case.Line;
    Options.AddEnding(Steps);
    EXPECT_EQ(Described(Steps), Case.Sent);
}

INSTANTIATE_TEST_SUITE_P(
    SendOptions, SendEndings,
    testing::Values(
        TEndingCase{"None", 0, {Send("ab")}, {"s:ab"}},
        TEndingCase{"Cr", 1, {Send("ab")}, {"s:ab\r"}},
        TEndingCase{"Lf", 2, {Send("ab")}, {"s:ab\n"}},
        TEndingCase{"CrLf", 3, {Send("ab")}, {"s:ab\r\n"}},
        TEndingCase{"EmptyLine", 3, {}, {"s:\r\n"}},
        TEndingCase{"AfterAPauseInside", 1, {Send("a"), Pause(2), Send("b")}, {"s:a", "p:2", "s:b\r"}},
        TEndingCase{"AfterAClosingPause", 2, {Send("a"), Pause(4)}, {"s:a", "p:4", "s:\n"}},
        // A number from a hand-edited file that names no ending is CR.
        TEndingCase{"UnknownNumber", 9, {Send("ab")}, {"s:ab\r"}},
        TEndingCase{"NegativeNumber", -1, {Send("ab")}, {"s:ab\r"}}),
    [](const testing::TestParamInfo<TEndingCase>& Info) { return std::string(Info.param.Name); });

TEST(SendLinePause, CountsAPartOfATickWholeAndRefusesWhatTheCommandWouldNot)
{
    TSendOptions Options;
    const struct {
        int Ms;
        int Ticks;
    } Cases[] = {{0, 0},
                 {1, 1},
                 {TSendStep::TickMs, 1},
                 {TSendStep::TickMs + 1, 2},
                 {TSendOptions::MaxLinePauseMs, TSendOptions::MaxLinePauseMs / TSendStep::TickMs},
                 {TSendOptions::MaxLinePauseMs + 1, 0},
                 {-50, 0}};
    for (const auto& Case : Cases) {
        Options.SetLinePauseMs(Case.Ms);
        EXPECT_EQ(Options.LinePauseTicks(), Case.Ticks) << Case.Ms;
    }
}

} // namespace
