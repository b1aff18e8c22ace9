// PlayWave as a turn calls it, under Wine, for bench/cues-wine.py: for each cue named on a line
// of the standard input it calls PlayWave, and writes "played NAME" the moment it returns (or
// "error NAME: REASON").
#include "Unit1.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    TForm1 form;
    std::string name;
    while (std::getline(std::cin, name)) {
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        try {
            PlayWave(QString::fromStdString(name));
            std::printf("played %s\n", name.c_str());
        } catch (const std::exception &error) {
            std::printf("error %s: %s\n", name.c_str(), error.what());
        }
        std::fflush(stdout);
    }
    return 0;
}
