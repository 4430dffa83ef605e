// notify.toml: errors with file, line and key; the loose-permission refusal; no secret shown.
#include "push/notify_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>

#include "push/url_mask.h"
#include "temp_dir.h"

namespace jilan::push {
namespace {

const FilterCheck kFilters = [](const std::string& f) -> std::optional<std::string> {
    if (f.find("lenx") != std::string::npos) {
        return "筛选条件有误：第1项 \"lenx<=4\"：未知条件 lenx";
    }
    return std::nullopt;
};

const std::string kWeCom =
    "[[channel]]\nname = \"团队群\"\ntype = \"wecom\"\n"
    "url = \"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=abcdef123456\"\n";

struct BadFile {
    const char* rule;
    std::string text;
    std::string message;
};

class NotifyConfigErrorTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(NotifyConfigErrorTest, NamesFileLineAndKey) {
    const auto read = parseNotifyConfig(GetParam().text, "notify.toml", kFilters);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_EQ(std::get<std::string>(read), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotifyConfigErrorTest,
    ::testing::Values(
        BadFile{"unknown_type", "[[channel]]\nname = \"a\"\ntype = \"wechat\"\n",
                "通知配置有误：notify.toml 第3行 channel.type：未知的类型 \"wechat\"（可用 wecom、"
                "dingtalk、feishu、serverchan、pushplus、telegram、email、webhook、desktop）"},
        BadFile{"missing_url", "[[channel]]\nname = \"a\"\ntype = \"feishu\"\n",
                "通知配置有误：notify.toml 第1行 channel[a].url：缺少此项"},
        BadFile{
            "secret_on_wecom", kWeCom + "secret = \"x\"\n",
            "通知配置有误：notify.toml 第5行 channel.secret：未知的键（wecom 类型的通道不用此项）"},
        BadFile{"unknown_channel_in_digest",
                kWeCom + "[[digest]]\nname = \"d\"\nfilter = \"纯数字\"\nchannels = [\"钉钉\"]\n",
                "通知配置有误：notify.toml 第8行 digest[d].channels：没有名为 \"钉钉\" 的通道"},
        BadFile{
            "bad_filter",
            kWeCom + "[[digest]]\nname = \"d\"\nfilter = \"lenx<=4\"\nchannels = [\"团队群\"]\n",
            "通知配置有误：notify.toml 第7行 digest[d].filter：筛选条件有误：第1项 "
            "\"lenx<=4\"：未知条件 lenx"},
        BadFile{"duplicate_channel", kWeCom + kWeCom,
                "通知配置有误：notify.toml 第6行 channel.name：通道名 \"团队群\" 重复"},
        BadFile{"reserved_channel_name",
                "[[channel]]\nname = \"#窗口桌面通知\"\ntype = \"desktop\"\n",
                "通知配置有误：notify.toml 第2行 channel.name：通道名不能以 # 开头（程序自用）"},
        BadFile{"remind_lead_without_unit", kWeCom + "[remind]\nbefore_deadline = \"2\"\n",
                "通知配置有误：notify.toml 第6行 remind.before_deadline：需要提前量，如 \"2h\"、"
                "\"90m\"、\"1h30m\"（最多 7 天；\"0\" 为不提醒）"},
        BadFile{"remind_lead_over_a_week", kWeCom + "[remind]\nbefore_deadline = \"8d\"\n",
                "通知配置有误：notify.toml 第6行 remind.before_deadline：需要提前量，如 \"2h\"、"
                "\"90m\"、\"1h30m\"（最多 7 天；\"0\" 为不提醒）"},
        BadFile{"remind_unknown_key", kWeCom + "[remind]\nlead = \"2h\"\n",
                "通知配置有误：notify.toml 第6行 remind.lead：未知的键（可用 before_deadline、"
                "at_deletion）"},
        BadFile{"toml_syntax", "[[channel]\n",
                "通知配置有误：notify.toml 第1行：TOML 格式错误（Error while parsing table header: "
                "expected ']', saw '\\n'）"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.rule); });

TEST(NotifyConfigRemind, LeadTimesAndTheDeletionSwitch) {
    struct Case {
        std::string remind;  // the [remind] section's lines; empty: no section
        std::int64_t lead;
        bool atDeletion;
    };
    for (const Case& c : {Case{"", 7200, true}, Case{"before_deadline = \"90m\"\n", 5400, true},
                          Case{"before_deadline = \"1h30m\"\nat_deletion = false\n", 5400, false},
                          Case{"before_deadline = \"0\"\n", 0, true},
                          Case{"before_deadline = \"7d\"\n", 7 * 86400, true}}) {
        SCOPED_TRACE(c.remind);
        const std::string text = kWeCom + (c.remind.empty() ? "" : "[remind]\n" + c.remind);
        const auto read = parseNotifyConfig(text, "notify.toml", kFilters);
        ASSERT_TRUE(std::holds_alternative<NotifyConfig>(read)) << std::get<std::string>(read);
        EXPECT_EQ(std::get<NotifyConfig>(read).remind.beforeDeadlineSeconds, c.lead);
        EXPECT_EQ(std::get<NotifyConfig>(read).remind.atDeletion, c.atDeletion);
    }
}

TEST(NotifyConfigFile, ASecretFileOthersCanReadIsRefusedAsSshRefusesALooseKey) {
    testing::TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        bool refused;
    };
    const Case cases[] = {
        {"secret, 0644", kWeCom, 0644, true},
        {"secret, 0640", kWeCom, 0640, true},
        {"secret, 0600", kWeCom, 0600, false},
        {"desktop only, 0644", "[[channel]]\nname = \"桌面\"\ntype = \"desktop\"\n", 0644, false},
    };
    for (const Case& c : cases) {
        dir.write("notify.toml", c.text);
        const std::string path = dir.file("notify.toml");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const auto read = readNotifyConfig(path, kFilters);
        if (!c.refused) {
            EXPECT_TRUE(std::holds_alternative<NotifyConfig>(read)) << c.what;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.what;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
        EXPECT_EQ(std::get<std::string>(read),
                  std::string("通知配置文件权限过宽（") + mode + "），请执行 chmod 600 " + path);
    }
}

TEST(NotifyConfigFile, EveryKeyOrTokenIsMaskedInUrlsAndTexts) {
    struct Case {
        std::string url;
        std::string masked;
        std::string secret;  // the part that must never show
    };
    const Case cases[] = {
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7xxx",
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=****", "693a91f6-7xxx"},
        {"https://oapi.dingtalk.com/robot/send?access_token=0ab1c2d3e4f5",
         "https://oapi.dingtalk.com/robot/send?access_token=****", "0ab1c2d3e4f5"},
        {"https://open.feishu.cn/open-apis/bot/v2/hook/5b0f4e1a-2c3d-4e5f-8a9b-0c1d2e3f4a5b",
         "https://open.feishu.cn/open-apis/bot/v2/hook/****",
         "5b0f4e1a-2c3d-4e5f-8a9b-0c1d2e3f4a5b"},
        {"https://api.telegram.org/bot123456:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw/sendMessage",
         "https://api.telegram.org/bot****/sendMessage", "AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw"},
        {"https://sctapi.ftqq.com/SCT123456TabcdefGHIJKL.send", "https://sctapi.ftqq.com/****.send",
         "SCT123456TabcdefGHIJKL"},
        {"https://user:pa55word@hooks.example.net/in", "https://****@hooks.example.net/in",
         "pa55word"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskUrl(c.url), c.masked);
        Channel channel;
        channel.type = ChannelType::Webhook;
        channel.url = c.url;
        Redactor redactor;
        redactor.addChannel(channel);
        const std::string shown = redactor.apply("无法连接 " + c.url + "（" + c.secret + "）");
        EXPECT_EQ(shown.find(c.secret), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace jilan::push
