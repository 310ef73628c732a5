#pragma once

#include <QObject>

class Form1;

// Connects one signal of a component to its handler in Form1. A table of
// these binds a component's events: each row names its signal and handler as
// pointers to members, so a misspelled name or a handler whose parameters do
// not take the signal's fails to compile.
template <class Component> using EventBinding = void (*)(const Component* component, Form1* form);

template <auto Signal, auto Handler, class Component> void bindEvent(const Component* component, Form1* form)
{
    QObject::connect(component, Signal, form, Handler);
}
