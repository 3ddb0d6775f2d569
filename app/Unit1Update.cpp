// The Update command and the end of an update download.

#include "Unit1.h"

// filled in with its command
void TForm1::Button29Click(QObject *) {}
void TForm1::NetUpdate1UpdateEnd(QObject *, const std::string &, int) {}
