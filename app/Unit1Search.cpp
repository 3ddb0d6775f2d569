// The drive search: walks a drive's directory tree and lists its XBE files.

#include "Unit1.h"

// filled in with its command
void TForm1::Button23Click(QObject *) {}
void TForm1::Button24Click(QObject *) {}
void TForm1::Button2Click(QObject *) {}
void TForm1::Button25Click(QObject *) {}
void TForm1::Button26Click(QObject *) {}
void TForm1::Button27Click(QObject *) {}
void TForm1::Button28Click(QObject *) {}
void TForm1::CollectDirectoryTree(const std::string &, std::vector<std::string> &) {}
void TForm1::ListSubdirectories(const std::string &, std::vector<std::string> &) {}
