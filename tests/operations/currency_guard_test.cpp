// No way out of a money field that holds a text which does not convert: every route to the
// other page is held, the error box shows once, and nothing goes out afterwards.
#include "controls/push_button.h"
#include "controls/status_bar.h"
#include "fields/currency_field.h"
#include "fields/text_field.h"
#include "main.h"
#include "window_fixture.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The five ways of leaving the first page that the guard must hold; take turns each one into real
// input.
enum class Route { CtrlTab, CtrlShiftTab, CtrlPageDown, TabClick, WheelOverTabs };

struct RouteCase {
    const char* name;
    Route route;
};

// Each route with the label that failure messages carry, so a failing case names its route.
const RouteCase kRoutes[] = {
    {"Ctrl+Tab", Route::CtrlTab},
    {"Ctrl+Shift+Tab", Route::CtrlShiftTab},
    {"Ctrl+PageDown", Route::CtrlPageDown},
    {"click on the other tab", Route::TabClick},
    {"wheel over the tabs", Route::WheelOverTabs},
};

// Sends one route's input to the form. Keys go to the application's focus widget, or to the form's
// own focus widget when no widget is active, as happens straight after an error box. The click
// lands on the centre of tab 1. The wheel turns one notch down (-120) over tab 0.
void take(TForm1& form, Route route) {
    QWidget* focused =
        QApplication::focusWidget() ? QApplication::focusWidget() : form.focusWidget();
    QTabBar* tabs = form.PageControl1->tabBar();
    switch (route) {
    case Route::CtrlTab:
        QTest::keyClick(focused, Qt::Key_Tab, Qt::ControlModifier);
        break;
    case Route::CtrlShiftTab:
        QTest::keyClick(focused, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        break;
    case Route::CtrlPageDown:
        QTest::keyClick(focused, Qt::Key_PageDown, Qt::ControlModifier);
        break;
    case Route::TabClick:
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        break;
    case Route::WheelOverTabs: {
        const QPointF at = tabs->tabRect(0).center();
        QWheelEvent wheel(at, tabs->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tabs, &wheel);
        break;
    }
    }
}

// Marks the form as logged in, so a save goes straight to sending instead of opening the login
// panel; this lets AFollowingSaveSendsNothing show that the guard, not the panel, stops the send.
class CurrencyGuardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->CurrentShopId = QStringLiteral("100001");
    }
};

// Each route is tried from both money fields with two texts that do not convert, a CJK character
// and full-width digits, and twice in a row. Every try must add one box and leave the page, focus,
// text and selection as they were.
TEST_F(CurrencyGuardTest, EveryRouteToTheOtherPageIsHeldWhileTheTextDoesNotConvert) {
    for (const RouteCase& route : kRoutes) {
        for (CurrencyField* field : {form->priceEdit, form->price2Edit}) {
            const std::string label =
                std::string(route.name) + " from " + field->objectName().toStdString();
            for (const QString& bad : {QStringLiteral("中"), QStringLiteral("１２")}) {
                form->PageControl1->setCurrentIndex(0);
                field->setFocus();
                // Ctrl+A selects the whole field, so the typed text replaces whatever the previous
                // round left.
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                typeText(field, bad);
                ASSERT_EQ(field->text(), bad) << label;

                MessageBoxWatcher boxes;
                take(*form, route.route);
                EXPECT_EQ(form->PageControl1->currentIndex(), 0) << label;
                EXPECT_EQ(boxes.texts.size(), 1) << label;
                // Again straight after the box, before the window is active again.
                take(*form, route.route);
                EXPECT_EQ(form->PageControl1->currentIndex(), 0) << label;
                EXPECT_EQ(boxes.texts.size(), 2) << label;
                // Headless, nothing reactivates the window after the box; the test does what
                // the window manager would.
                EXPECT_EQ(form->focusWidget(), field) << label;
                showActive(form.get());
                EXPECT_EQ(QApplication::focusWidget(), field) << label;
                EXPECT_EQ(field->text(), bad) << label;
                // The whole bad text stays selected, so the clerk's next keystroke replaces it.
                EXPECT_EQ(field->selectedText(), bad) << label;
            }
            field->setText(QString()); // a text that converts lets the page change again
        }
    }
    // Control case: once both fields are empty, Ctrl+Tab reaches page 1 with no box, so the holds
    // above come from the bad text alone.
    MessageBoxWatcher boxes;
    form->PageControl1->setCurrentIndex(0);
    form->priceEdit->setFocus();
    take(*form, Route::CtrlTab);
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(CurrencyGuardTest, AFollowingSaveSendsNothing) {
    for (CurrencyField* field : {form->priceEdit, form->price2Edit}) {
        // A barcode and an amount make this a save that would otherwise send a goods record.
        form->barcodeinputEdit->setText(QStringLiteral("6901234567892"));
        form->amountEdit->setText(QStringLiteral("1"));
        field->setFocus();
        typeText(field, QStringLiteral("中"));
        MessageBoxWatcher boxes;
        take(*form, Route::CtrlTab);
        showActive(form.get());
        QTest::mouseClick(form->saveBtn, Qt::LeftButton);
        showActive(form.get());
        EXPECT_EQ(form->PageControl1->currentIndex(), 0);
        EXPECT_EQ(QApplication::focusWidget(), field);
        // At least one box, since the save click may raise another on top of the tab route's.
        EXPECT_GE(boxes.texts.size(), 1);
        EXPECT_TRUE(shop.sentTo("/app/goods/add").isEmpty()) << field->objectName().toStdString();
        field->setText(QString());
    }
}

} // namespace
