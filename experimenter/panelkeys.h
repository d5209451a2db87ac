#pragma once

#include <QJsonObject>
#include <QStringList>

struct SessionParameters;

// The panel as settings and parameters files hold it, one key per setting (the numeric fields' keys
// and units from the panel's table).

// Every panel value of the record as read (ms, Hz and % as the panel shows them; units in the keys).
QJsonObject panelObject(const SessionParameters &params);

// The inverse, for a settings or parameters file: stores every key of panel into params (the
// differences against the standard carrier read with it). Nothing is stored when a key is missing,
// unknown or of the wrong kind; the lines name each such key and what it accepts.
QStringList readPanelObject(const QJsonObject &panel, SessionParameters *params);
