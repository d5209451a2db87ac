#include "mainwindow.h"

#include "dialogs.h"
#include "panelformats.h"

#include <QComboBox>

void MainWindow::on_comboBoxSesType_currentIndexChanged(int index)
{
    params.sesType = index;
    composeFilename();
}

void MainWindow::on_comboBoxSoundType_currentIndexChanged(int index)
{
    params.soundType = index;
    if (index == 1 && params.mainParameter == 0) {
        Dialogs::warning(this, "Conflicting Parameters",
                         "The sound type 'noise' is incompatible with the internal parameter 'carrier "
                         "frequency'. Sound type will be changed to 'sinusoid'");
        // Runs this slot again with index 0, which stores it and composes the name.
        comboBoxSoundType->setCurrentIndex(0);
        composeFilename();
        return;
    }
    composeFilename();
}

void MainWindow::on_comboBoxMainParameter_currentIndexChanged(int index)
{
    params.mainParameter = index;
    if (params.soundType == 1 && index == 0) {
        Dialogs::warning(this, "Conflicting Parameters",
                         "The sound type 'noise' is incompatible with the internal parameter 'carrier "
                         "frequency'. Internal parameter will be changed to 'modulation depth'");
        comboBoxMainParameter->setCurrentIndex(1);
    }
    // Whatever "Reset md/fd" says, a new test starts from its own starting deviant.
    resetDeviant();
    composeFilename();
}

void MainWindow::on_lineEditSubCode_textChanged(QString arg1)
{
    params.subCode = arg1;
    composeFilename();
}

void MainWindow::on_lineEditSesNum_textChanged(QString arg1)
{
    params.sesNum = PanelFormats::wholeNumber(arg1);
    composeFilename();
}
