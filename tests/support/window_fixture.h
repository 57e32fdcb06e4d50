#pragma once

#include "fake_shop.h"
#include "gui_helpers.h"
#include "main.h"

#include <memory>

#include <gtest/gtest.h>

// The window shown and active, talking to a fake shop, without sounds.
class WindowTest : public ::testing::Test {
protected:
    FakeShop shop;
    std::unique_ptr<TForm1> form;

    void SetUp() override {
        form =
            std::make_unique<TForm1>(AppOptions{shop.baseUrl(), shop.certificate(), /*mute=*/true});
        showActive(form.get());
    }
};
