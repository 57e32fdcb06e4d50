// Every message in the status line is seen as new: writing panel 0, even with the text it
// already shows, lights its background up and fades it back.
#include "controls/status_bar.h"
#include "gui_helpers.h"
#include "main.h"
#include "window_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using StatusLineTest = WindowTest;

TEST_F(StatusLineTest, EachWriteLightsThePanelUpEvenWithTheSameText) {
    StatusBar* bar = form->StatusBar1;
    const QColor resting = bar->statusBackground();
    EXPECT_FALSE(bar->isHighlighted());

    for (int write = 0; write < 2; ++write) {
        bar->setPanelText(0, QStringLiteral("已提交入库数据到服务器端"));
        EXPECT_TRUE(bar->isHighlighted()) << write;
        EXPECT_NE(bar->statusBackground(), resting) << write;
        EXPECT_TRUE(waitFor([&] { return !bar->isHighlighted(); })) << write;
        EXPECT_EQ(bar->statusBackground(), resting) << write;
        EXPECT_EQ(bar->panelText(0), QStringLiteral("已提交入库数据到服务器端"));
    }

    // The fade takes about 0.6 s.
    bar->setPanelText(0, QStringLiteral("x"));
    QTest::qWait(StatusBar::kHighlightMs / 2);
    EXPECT_TRUE(bar->isHighlighted());
    QTest::qWait(StatusBar::kHighlightMs);
    EXPECT_FALSE(bar->isHighlighted());

    // Panel 1 is no status line.
    bar->setPanelText(1, QStringLiteral("y"));
    EXPECT_FALSE(bar->isHighlighted());
}

} // namespace
