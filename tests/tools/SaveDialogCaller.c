/* An outside program of the save dialog library: loads it, calls
 * showSaveDialog with the folder, name, title, extension and filter given,
 * and prints the answer ("(null)" for a null answer).
 *   vq_save_dialog_caller LIBRARY FOLDER NAME TITLE DEFEXT FILTER */
#include <dlfcn.h>
#include <stdio.h>

typedef const char* (*ShowSaveDialogProc)(const char**, const char**, const char**, const char**, const char**);

int main(int argc, char** argv)
{
    if (argc != 7) {
        fprintf(stderr, "usage: %s LIBRARY FOLDER NAME TITLE DEFEXT FILTER\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    ShowSaveDialogProc show = (ShowSaveDialogProc)dlsym(library, "showSaveDialog");
    if (!show) {
        fprintf(stderr, "no showSaveDialog: %s\n", dlerror());
        return 1;
    }
    const char* folder = argv[2];
    const char* name = argv[3];
    const char* title = argv[4];
    const char* defext = argv[5];
    const char* filter = argv[6];
    const char* answer = show(&folder, &name, &title, &defext, &filter);
    printf("%s\n", answer ? answer : "(null)");
    fflush(stdout);
    return 0;
}
