// Program start: the application, its title, the three forms in their order, the message loop.

#include "Application.h"
#include "FormLayout.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    application.SetTitle(ApplicationTitle);
    layout::InstallFaceSubstitutes();

    // The main form first: it builds its controls and components and reads the settings.
    TForm1 form1;
    TForm2 form2;
    TForm3 form3(form1);
    form1.Form2 = &form2;
    form1.Form3 = &form3;

    form1.show();
    // The forms go in reverse order after the loop; a session still open closes without QUIT.
    return application.Run();
}
