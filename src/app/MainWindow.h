// The main window, the toolkit settings and the program's start-up.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>

#include <memory>

#include "app/WindowSettings.h"

class Fl_Widget;

// Tooltip settings made before any widget exists.
void applyToolkitSettings();

// The main window with its menu, lists, inputs, labels, help markers and render window.
// Building it fills the browser's widget handles; destroying it empties them again.
class MainWindow {
public:
    explicit MainWindow(const WindowSettings& settings);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void show();

    std::unique_ptr<Fl_Double_Window> mainWindow;
    std::unique_ptr<Fl_Menu_Bar> menuBar;
    std::unique_ptr<Fl_Box> databaseCaptionBox;
};

// "About/About": builds and shows a new modal About dialog.
void aboutCallback(Fl_Widget* widget, void* userData);

// The multi-line text the About dialog shows.
extern const char* const kAboutText;

// The whole program: configuration, main window, event loop. Returns the exit status.
int runMeshkeep();
