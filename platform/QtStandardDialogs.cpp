#include "platform/QtStandardDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarn {

namespace {

// The guarded pointer is null if no parent was set or the parent has been destroyed. The active
// window can be null too, and the dialog then has no parent.
QWidget* parentOr(const QPointer<QWidget>& parent)
{
    return parent ? parent.data() : QApplication::activeWindow();
}

} // namespace

std::optional<QString> QtFileDialogs::openFile(const OpenFileRequest& request)
{
    QFileDialog dialog(parentOr(m_parent), request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Keeps the user from renaming, deleting or creating entries inside the dialog.
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // A remembered folder may be gone by now; it is then ignored and the dialog opens in its
    // default place.
    if (!request.folder.isEmpty() && QFileInfo(request.folder).isDir())
        dialog.setDirectory(request.folder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(dialog.selectedFiles().first());
}

std::optional<FontChoice> QtFontDialog::chooseFont(const QString& title, const FontChoice& start,
                                                   const FontLimits& limits, const Apply& apply)
{
    QDialog dialog(parentOr(m_parent));
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setWindowTitle(title);

    auto* family = new QFontComboBox(&dialog);
    family->setObjectName(QStringLiteral("cmbFontName"));
    family->setWritingSystem(QFontDatabase::Latin);
    if (limits.fixedPitchOnly)
        family->setFontFilters(QFontComboBox::MonospacedFonts);
    family->setCurrentFont(QFont(start.name));

    auto* size = new QDoubleSpinBox(&dialog);
    size->setObjectName(QStringLiteral("txtFontSize"));
    size->setRange(limits.minSize, limits.maxSize);
    size->setDecimals(1);
    size->setSingleStep(0.5);
    size->setValue(start.size);

    auto* bold = new QCheckBox(QCoreApplication::translate("tarn::QtFontDialog", "&Bold"), &dialog);
    bold->setChecked(start.bold);
    auto* italic = new QCheckBox(QCoreApplication::translate("tarn::QtFontDialog", "&Italic"), &dialog);
    italic->setChecked(start.italic);
    auto* sample = new QLabel(QCoreApplication::translate("tarn::QtFontDialog", "    Zone 12  Alarm   6/14/2011 10:08:03"), &dialog);
    sample->setObjectName(QStringLiteral("lblSample"));
    sample->setFrameShape(QFrame::StyledPanel);
    sample->setMinimumHeight(48);

    auto choice = [&] {
        return FontChoice{family->currentFont().family(), size->value(), bold->isChecked(), italic->isChecked()};
    };
    auto showSample = [&] {
        QFont f(family->currentFont().family());
        f.setPointSizeF(size->value());
        f.setBold(bold->isChecked());
        f.setItalic(italic->isChecked());
        sample->setFont(f);
    };
    QObject::connect(family, &QFontComboBox::currentFontChanged, &dialog, showSample);
    QObject::connect(size, &QDoubleSpinBox::valueChanged, &dialog, showSample);
    QObject::connect(bold, &QCheckBox::toggled, &dialog, showSample);
    QObject::connect(italic, &QCheckBox::toggled, &dialog, showSample);
    showSample();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &dialog, [&] {
        if (apply)
            apply(choice());
    });

    auto* form = new QFormLayout;
    form->addRow(QCoreApplication::translate("tarn::QtFontDialog", "&Font:"), family);
    form->addRow(QCoreApplication::translate("tarn::QtFontDialog", "&Size:"), size);
    form->addRow(QString(), bold);
    form->addRow(QString(), italic);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(sample);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return choice();
}

} // namespace tarn
