// The ribbon's edit items: a date edit that can be empty, the "0;(0)" number edit and a
// radio group of which none may be chosen. The ribbon at any width: groups whole, the tab
// scrolled sideways when they do not fit. The wheel changes an edit only when it has the
// focus, and otherwise scrolls the ribbon.
#include "RibbonLayout.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One notch of the wheel turned towards the operator, over the middle of the widget, as
// the window system delivers it (spontaneous, straight to notify(), which sendEvent would
// undo): only such a turn goes on to the parents when the widget ignores it.
void TurnWheel(QWidget& widget) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(&widget, &wheel);
}

TEST(RibbonEdits, DateEditCanBeEmptyAndSaysSo) {
    TNullableDateEdit edit;
    QSignalSpy changed(&edit, &TNullableDateEdit::EditValueChanged);
    EXPECT_TRUE(edit.IsEmpty());
    EXPECT_FALSE(edit.EditValue().isValid());
    EXPECT_EQ(edit.text(), TNullableDateEdit::EmptyText);

    struct TCase {
        const char* Name;
        QVariant Value;
        QVariant Expected;
    };
    const QDateTime midnight(QDate(2026, 11, 3), QTime(0, 0));
    const TCase cases[] = {
        {"date-time keeps its day at midnight", QDateTime(QDate(2026, 11, 3), QTime(17, 45)),
         midnight},
        {"date", QDate(2026, 11, 3), midnight},
        {"no value", QVariant(), QVariant()},
        {"text is no date", QStringLiteral("2026-11-03"), QVariant()},
        {"a date before the edit's range", QDate(50, 1, 1), QVariant()},
        {"invalid date", QDate(2026, 2, 31), QVariant()},
    };
    for (const TCase& c : cases) {
        edit.SetEditValue(c.Value);
        EXPECT_EQ(edit.EditValue(), c.Expected) << c.Name;
        EXPECT_EQ(edit.IsEmpty(), !c.Expected.isValid()) << c.Name;
    }
    edit.SetEditValue(midnight);
    EXPECT_EQ(edit.text(), QStringLiteral("03.11.2026"));
    changed.clear();
    // Delete over the whole text empties the edit, and says so.
    edit.findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_TRUE(edit.IsEmpty());
    EXPECT_EQ(changed.count(), 1);
}

TEST(RibbonEdits, NumberEditShowsNegativesInParentheses) {
    TNumberEdit edit;
    struct TCase {
        int Value;
        const char* Text;
    };
    const TCase shown[] = {
        {2000000, "2000000"}, {0, "0"}, {-5, "(5)"}, {-2147483647, "(2147483647)"}};
    for (const TCase& c : shown) {
        edit.setValue(c.Value);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.Text)) << c.Value;
    }
    // Typed text: digits, a leading minus or parentheses; nothing else gets in.
    struct TTyped {
        const char* Keys;
        int Value;
    };
    const TTyped typed[] = {{"1500", 1500}, {"(250)", -250}, {"-75", -75}, {"12a3", 123}};
    for (const TTyped& t : typed) {
        QLineEdit& line = *edit.findChild<QLineEdit*>();
        line.selectAll();
        QTest::keyClicks(&line, QString::fromLatin1(t.Keys));
        edit.interpretText();
        EXPECT_EQ(edit.value(), t.Value) << t.Keys;
    }
}

TEST(RibbonEdits, RadioGroupStartsWithNoneChosen) {
    TRadioGroup group;
    group.AddItem(QStringLiteral("Всі команди"), 1);
    group.AddItem(QStringLiteral("Команди із пеленгами"), 2);
    group.AddItem(QStringLiteral("Команди без пеленгів"), 3);
    QSignalSpy changed(&group, &TRadioGroup::EditValueChanged);
    EXPECT_FALSE(group.EditValue().isValid());
    group.SetEditValue(2);
    EXPECT_EQ(group.EditValue(), QVariant(2));
    EXPECT_EQ(changed.count(), 1);
    group.SetEditValue(3);
    EXPECT_EQ(group.EditValue(), QVariant(3));
    EXPECT_EQ(changed.count(), 2);
    // A value of no item chooses none, without a change to report.
    group.SetEditValue(9);
    EXPECT_FALSE(group.EditValue().isValid());
    EXPECT_EQ(changed.count(), 2);
    // Clicking an item chooses it and reports it.
    group.findChildren<QAbstractButton*>().at(0)->click();
    EXPECT_EQ(group.EditValue(), QVariant(1));
    EXPECT_EQ(changed.count(), 3);
}

// Groups keep their size hint at any width and any number of groups; when they do not fit,
// arrows scroll the tab from the first group to the last, and the ribbon's height stays.
TEST(Ribbon, GroupsStayWholeAndScrollWhenTheWindowIsNarrow) {
    struct TCase {
        const char* Name;
        int Groups;
        int Width; // pixels, of the window
        bool Overflow;
    };
    const TCase cases[] = {
        {"one group in a wide window", 1, 1600, false},
        {"two groups in a narrow window", 2, 600, true},
        {"six groups", 6, 1229, true},
        {"twelve groups", 12, 1600, true},
    };
    QSet<int> stripHeights;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* ribbon = new TRibbon;
        layout->addWidget(ribbon);
        layout->addStretch(1);
        QWidget* tab = ribbon->AddTab(QStringLiteral("Команди-Пеленги-Засічки"));
        QAction refresh(QStringLiteral("Оновити"));
        for (int g = 0; g < c.Groups; ++g) {
            TRibbonGroup* group = ribbon->AddGroup(tab, QStringLiteral("Група %1").arg(g + 1));
            group->AddCaptionedItem(QStringLiteral("Початкова дата"), new TNullableDateEdit);
            group->AddCaptionedItem(QStringLiteral("Кінцева дата"), new TNullableDateEdit);
            group->AddLargeButton(&refresh);
            group->AddSeparator();
            for (const char* caption : {"Групування команд", "Групування пеленгів"})
                group->AddItem(new QCheckBox(QString::fromUtf8(caption)));
        }
        window.resize(c.Width, 300);
        window.show();
        QApplication::processEvents();

        const QList<TRibbonGroup*> groups = RibbonLayout::Groups(*ribbon);
        ASSERT_EQ(groups.size(), c.Groups);
        EXPECT_EQ(RibbonLayout::Squeezed(*ribbon), "");
        EXPECT_EQ(ribbon->height(), TRibbon::DesignHeight);
        stripHeights.insert(groups.front()->parentWidget()->parentWidget()->height());
        QToolButton* left = RibbonLayout::Arrow(*ribbon, "btnRibbonScrollLeft");
        QToolButton* right = RibbonLayout::Arrow(*ribbon, "btnRibbonScrollRight");
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        EXPECT_EQ(left->isVisible(), c.Overflow);
        EXPECT_EQ(right->isVisible(), c.Overflow);
        EXPECT_TRUE(RibbonLayout::InView(*groups.front()));
        EXPECT_EQ(RibbonLayout::InView(*groups.back()), !c.Overflow);
        if (!c.Overflow)
            continue;

        EXPECT_FALSE(left->isEnabled()) << "nothing to the left at the start";
        EXPECT_GT(RibbonLayout::ClickToTheEnd(*right), 0);
        EXPECT_TRUE(RibbonLayout::InView(*groups.back()));
        EXPECT_FALSE(RibbonLayout::InView(*groups.front()));
        EXPECT_TRUE(left->isEnabled());
        EXPECT_GT(RibbonLayout::ClickToTheEnd(*left), 0);
        EXPECT_TRUE(RibbonLayout::InView(*groups.front()));

        // A turn of the mouse wheel over the groups scrolls them too.
        QWidget* strip = groups.front()->parentWidget()->parentWidget();
        const QPointF at(10, 10);
        QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &wheel);
        EXPECT_FALSE(RibbonLayout::InView(*groups.front()));
        EXPECT_TRUE(left->isEnabled());
    }
    EXPECT_EQ(stripHeights.size(), 1) << "the arrows never change the ribbon's height";
}

// Over an edit without the focus the wheel scrolls the ribbon and the value stays; once the
// edit has the focus (a click or Tab) the wheel changes it and the ribbon stays.
TEST(Ribbon, WheelChangesOnlyTheFocusedEditAndOtherwiseScrolls) {
    struct TCase {
        const char* Name;
        std::function<QWidget*()> Make;
        std::function<QString(const QWidget&)> Value;
    };
    const TCase cases[] = {
        {"number edit", [] { return new TNumberEdit; },
         [](const QWidget& w) { return static_cast<const TNumberEdit&>(w).text(); }},
        {"deviation spin box",
         [] {
             auto* box = new QDoubleSpinBox;
             box->setRange(0.1, 30.0);
             box->setValue(2.0);
             return box;
         },
         [](const QWidget& w) { return static_cast<const QDoubleSpinBox&>(w).text(); }},
        {"date edit",
         [] {
             auto* edit = new TNullableDateEdit;
             edit->SetEditValue(QDateTime(QDate(2026, 10, 15), QTime(0, 0)));
             return edit;
         },
         [](const QWidget& w) { return static_cast<const TNullableDateEdit&>(w).text(); }},
        {"combo box",
         [] {
             auto* box = new QComboBox;
             box->addItems({QStringLiteral("Українська"), QStringLiteral("English")});
             return box;
         },
         [](const QWidget& w) { return static_cast<const QComboBox&>(w).currentText(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* ribbon = new TRibbon;
        layout->addWidget(ribbon);
        QWidget* tab = ribbon->AddTab(QStringLiteral("Команди-Пеленги-Засічки"));
        QWidget* edit = c.Make();
        ribbon->AddGroup(tab, QStringLiteral("Група"))
            ->AddCaptionedItem(QStringLiteral("Поле"), edit);
        for (int g = 0; g < 6; ++g)
            ribbon->AddGroup(tab, QStringLiteral("Група %1").arg(g))
                ->AddItem(new QCheckBox(QStringLiteral("Групування пеленгів")));
        window.resize(500, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QToolButton* left = RibbonLayout::Arrow(*ribbon, "btnRibbonScrollLeft");
        ASSERT_FALSE(left->isEnabled()) << "the tab starts scrolled to its left end";

        EXPECT_EQ(edit->focusPolicy(), Qt::StrongFocus);
        const QString before = c.Value(*edit);
        ASSERT_FALSE(edit->hasFocus());
        TurnWheel(*edit);
        EXPECT_EQ(c.Value(*edit), before);
        EXPECT_TRUE(left->isEnabled()) << "the ribbon scrolled";

        RibbonLayout::ClickToTheEnd(*RibbonLayout::Arrow(*ribbon, "btnRibbonScrollLeft"));
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(edit->hasFocus());
        TurnWheel(*edit);
        EXPECT_NE(c.Value(*edit), before);
        EXPECT_FALSE(left->isEnabled()) << "the focused edit took the turn";
    }
}

} // namespace
