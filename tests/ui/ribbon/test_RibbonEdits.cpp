// The ribbon's edit items: a date edit that can be empty, the "0;(0)" number edit and a
// radio group of which none may be chosen. The ribbon at any width: groups whole, the tab
// scrolled sideways when they do not fit.
#include "RibbonLayout.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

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

} // namespace
