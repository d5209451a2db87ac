#include "mainwindow.h"

#include "dialogs.h"
#include "panelformats.h"

#include <QCheckBox>
#include <QComboBox>

void MainWindow::on_comboBoxSesType_currentIndexChanged(int index)
{
    params.sesType = index;
    // Practice is where a listener learns the task: with feedback, unless the experimenter unticks it.
    checkBoxFeedback->setChecked(index == PracticeSession);
    composeFilename();
}

void MainWindow::on_comboBoxSoundType_currentIndexChanged(int index)
{
    params.soundType = index;
    if (index == NoiseCarrier && params.mainParameter == FrequencyDifference) {
        Dialogs::warning(this, "Conflicting Parameters",
                         "The sound type 'noise' is incompatible with the internal parameter 'carrier "
                         "frequency'. Sound type will be changed to 'sinusoid'");
        // Runs this slot again with the sinusoid, which stores it and composes the name.
        comboBoxSoundType->setCurrentIndex(SinusoidCarrier);
        composeFilename();
        return;
    }
    composeFilename();
}

void MainWindow::on_comboBoxMainParameter_currentIndexChanged(int index)
{
    params.mainParameter = index;
    if (params.soundType == NoiseCarrier && index == FrequencyDifference) {
        Dialogs::warning(this, "Conflicting Parameters",
                         "The sound type 'noise' is incompatible with the internal parameter 'carrier "
                         "frequency'. Internal parameter will be changed to 'modulation depth'");
        comboBoxMainParameter->setCurrentIndex(ModulationDepth);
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
