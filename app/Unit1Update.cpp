// The Update command and the end of an update download.

#include "Unit1.h"

#include "Application.h"
#include "Dialogs.h"

void TForm1::Button29Click(QObject *)
{
    NetUpdate1.ShowDialog();
}

void TForm1::NetUpdate1UpdateEnd(QObject *, const std::string &, int Error)
{
    // A failed download has been reported by the update dialog itself.
    if (Error == 0)
        Dialogs().MessageBox(this, QStringLiteral("Update Downloaded Sucessfully"), ApplicationTitle,
                             TMsgIcon::None, TMsgButtons::Ok);
}
