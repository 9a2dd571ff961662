#pragma once

class QCoreApplication;

// Installs Qt's own Brazilian Portuguese texts (standard buttons, dialogs, context menus),
// taken from Qt's translations folder, else from a "translations" folder beside the
// executable (where a deployed copy keeps them). Returns false when neither has them; the
// program then runs with Qt's English texts.
bool installQtTranslations(QCoreApplication &app);
