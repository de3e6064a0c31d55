/*
 * Holds the starting categories and the rules that sort operations into them as two compile-time
 * arrays, handed out as read-only spans. The second array builds on the first: eleven of its
 * sixteen rows only attach a further rule to a category that the first array names, so the first
 * has to be applied before it. The link between the two is the exact text of the category name, so
 * renaming a row in one array means renaming it in the other.
 */
#include "core/category/seeds.hpp"

#include <array>

namespace vornelok::category::seeds {

namespace {

using K = Kind;

// The first thirteen rows carry a code, the other seventeen are known by name alone. Positions
// come from the index, "salary" being 0 and "Супермаркеты" 13, so a row put in the middle shifts
// all the rows after it. Keep the 30 in step with the rows: more rows do not compile, while fewer
// leave blank ones with an empty name at the end. Rules starting with "re:" hold a pattern, whose
// \b keeps a code whole: `\bMCC41(?:11|31)\b` takes MCC4111 and MCC4131 but leaves MCC4121 to the
// row "Такси".
constexpr std::array<Base, 30> kBase = {{
    {"salary", "Зарплата", K::income, std::nullopt},
    {"interest", "Проценты", K::income, std::nullopt},
    {"cashback", "Кэшбэк", K::income, std::nullopt},
    {"other_income", "Прочие поступления", K::income, std::nullopt},
    {"refund", "Возврат", K::refund, std::nullopt},
    {"fee", "Комиссия", K::spending, std::nullopt},
    {"cash", "Наличные", K::spending, R"re(re:^Снятие наличных|выдача наличных|\bMCC6011\b)re"},
    {"other", "Прочее", K::spending, std::nullopt},
    {"people", "Переводы людям", K::spending, std::nullopt},
    {"own", "Свой перевод", K::outside, std::nullopt},
    {"coupons", "Купоны", K::income, std::nullopt},
    {"dividends", "Дивиденды", K::income, std::nullopt},
    {"securities", "Покупка и продажа бумаг", K::outside, std::nullopt},
    {std::nullopt, "Супермаркеты", K::spending,
     R"re(re:PYATEROCHKA|ПЯТ[ЕЁ]РОЧКА|\bMAGNIT\b|\bМАГНИТ\b|PEREKRESTOK|ПЕРЕКР[ЕЁ]СТОК|\bLENTA\b|AUCHAN|\bАШАН|VKUSVILL|ВКУСВИЛЛ|\bDIXY\b|ДИКСИ|MONETKA|МОНЕТКА|KRASNOE ?& ?BELOE|\bSPAR\b|SAMOKAT|САМОКАТ|YANDEX ?LAVKA|\bMCC5411\b)re"},
    {std::nullopt, "Кафе и рестораны", K::spending,
     R"re(re:\bKAFE\b|\bCAFE\b|COFFEE|\bKOFE|RESTORAN|RESTAURANT|BURGER|\bKFC\b|ROSTICS|VKUSNO|SHOKOLADNITSA|STARBUCKS|YANDEX\*\d+\*EDA|\bMCC58(?:12|13|14)\b)re"},
    {std::nullopt, "Такси", K::spending,
     R"re(re:YANDEX\*\d+\*(?:TAXI|GO)\b|ЯНДЕКС ?ТАКСИ|\bUBER\b|CITYMOBIL|\bMCC4121\b)re"},
    {std::nullopt, "Транспорт", K::spending,
     R"re(re:\bMETRO\b|\bМЕТРО\b|MOSGORTRANS|TROYKA|ТРОЙКА|AEROEXPRESS|\bRZD\b|\bРЖД\b|\bMCC41(?:11|31)\b)re"},
    {std::nullopt, "Бензин", K::spending,
     R"re(re:LUKOIL|ЛУКОЙЛ|GAZPROM-?NEFT|ГАЗПРОМНЕФТЬ|ROSNEFT|РОСНЕФТЬ|TATNEFT|ТАТНЕФТЬ|BASHNEFT|\bSHELL\b|\bАЗС\b|\bAZS\b|\bMCC554[12]\b)re"},
    {std::nullopt, "Автотовары", K::spending, R"re(re:AUTODOC|\bEMEX\b|AVTO ?MIR|\bMCC5533\b|EXIST\.RU)re"},
    {std::nullopt, "Фитнес", K::spending, R"re(re:FITNESS|ФИТНЕС|WORLD CLASS|\bDDX\b|X-FIT|\bGYM\b|\bMCC7997\b)re"},
    {std::nullopt, "Красота", K::spending,
     R"re(re:ZOLOTOE YABLOKO|ЗОЛОТОЕ ЯБЛОКО|LETUAL|Л[ЭЕ]ТУАЛЬ|RIVE GAUCHE|MAGNIT COSMETIC|САЛОН КРАСОТЫ|BARBER|\bMCC(?:7230|5977)\b)re"},
    {std::nullopt, "Здоровье", K::spending,
     R"re(re:APTEKA|АПТЕКА|ZDRAVCITY|ЗДРАВСИТИ|ГОРЗДРАВ|GORZDRAV|STOLICHKI|INVITRO|ИНВИТРО|\bMCC(?:5912|80\d\d)\b)re"},
    {std::nullopt, "Маркетплейсы", K::spending,
     R"re(re:WILDBERRIES|ВАЙЛДБЕРРИЗ|\bOZON\b|\bОЗОН\b|YANDEX(?:\*\d+\*|\.)MARKET|ЯНДЕКС ?МАРКЕТ|MAGNITMARKET|AVITO|АВИТО|ALIEXPRESS|LAMODA)re"},
    {std::nullopt, "Связь и подписки", K::spending,
     R"re(re:\bMTS\b|\bМТС\b|BEELINE|БИЛАЙН|MEGAFON|МЕГАФОН|TELE2|ТЕЛЕ2|ROSTELECOM|РОСТЕЛЕКОМ|GOOGLE \*|SPOTIFY|NETFLIX|\bMCC(?:4814|4899|5815|5818)\b|APPLE\.COM/BILL|KINOPOISK\.RU)re"},
    {std::nullopt, "Путешествия", K::spending,
     R"re(re:AVIASALES|AVIAKASSA|OSTROVOK|T-TRAVEL|T-BANKAIR|AEROFLOT|АЭРОФЛОТ|POBEDA|S7 AIRLINES|UTAIR|\bHOTEL|\bMCC(?:3\d{3}|4511|7011)\b|TUTU\.RU|BOOKING\.COM)re"},
    {std::nullopt, "Дом и ремонт", K::spending,
     R"re(re:LEMANA|ЛЕМАНА|LEROY|ЛЕРУА|ЛЕ МОНЛИД|\bOBI\b|IKEA|ИКЕА|\bHOFF\b|ORMATEK|ОРМАТЕК|\bMCC(?:5200|5211|5712)\b|DIVAN\.RU)re"},
    {std::nullopt, "Налоги и штрафы", K::spending, "<казначейство>"},
    {std::nullopt, "Продажа имущества", K::outside, std::nullopt},
    {std::nullopt, "Покупка имущества", K::outside, std::nullopt},
    {std::nullopt, "Инвестиции", K::outside, "re:брокерск"},
}};

// The five rows with `true` bring new categories; the eleven with `false` repeat the name and kind
// of a row in kBase. Their patterns can be looser than the earlier ones: `GYM\b` also accepts
// "MYGYM", which `\bGYM\b` in kBase does not. In the last row a country code counts between two
// backslashes, as in "\TUR\", or with a comma and a space after it at the very start, as in "TUR,
// " or "Оплата в TUR, "; "TUR, " further inside a text does not match. The 16 must follow the
// number of rows here too.
constexpr std::array<Addition, 16> kAdditions = {{
    {"ЖКХ", K::spending, true, R"re(re:ЖКУ|ЖКХ|квартплат|кап\.? ?ремонт|коммунал|комунал|\bЕРЦ\b|\bMCC4900\b)re"},
    {"Сервисы и софт", K::spending, true,
     R"re(re:CURSOR|ANTHROPIC|OPENAI|CHATGPT|ADOBE|SPEECHIFY|TELEGRAM|WEBDOCK|NETANGELS|GITHUB|JETBRAINS|MIDJOURNEY|NOTION|FIGMA)re"},
    {"Техника", K::spending, true,
     R"re(re:MVIDEO|М\.?ВИДЕО|ELDORADO|ЭЛЬДОРАДО|\bDNS\b|CITILINK|СИТИЛИНК|BIGGEEK|\bMCC5732\b)re"},
    {"Одежда", K::spending, true,
     R"re(re:STOCKMANN|СТОКМАНН|UNIQLO|\bZARA\b|GLORIA JEANS|\bLIME\b|BEFREE|LOVE REPUBLIC|\bMCC(?:5651|5661|5691|5699)\b)re"},
    {"Развлечения", K::spending, true,
     R"re(re:CINEMA|\bKINO|\bКИНО|TEATR|ТЕАТР|THEATRE|KASSIR|TICKETLAND|AFISHA|АФИША|\bMCC(?:7832|7922|7996|7999)\b)re"},
    {"Связь и подписки", K::spending, false, R"re(re:YANDEX\*\d+\*PLUS)re"},
    {"Супермаркеты", K::spending, false,
     R"re(re:YANDEX\*\d+\*LAVKA|DOSTAVKA IZ PYATEROCHK|MAGNUM|FIX ?PRICE|ФИКС ?ПРАЙС|ZHIZN ?MART|ЖИЗНЬМАРТ)re"},
    {"Кафе и рестораны", K::spending, false,
     R"re(re:BREADWAY|BUKOWSKI|ENGELS|FRANK BY BASTA|YAMIYAMI|ASADO|GRUZINSKIJ|Большой Ресторан|DONNA OLIVIA|SYROVARNYA|PERVYJ RYBNYJ|PTICHKA|TROEKUROV|\bKLET\b|PIZZA|PICCA|ПИЦЦ|\bDODO\b|BREAKFAST ?UNIT|PEKAR|BEJKERI|KHINKALI|ХИНКАЛ|KPEVETKI|Креветки и бургеры|RAMEN|KHOCHU PURI|КОСМОС КАФЕ|СберЧаевые|NETMONET|SUBJOY|DZHOJ PAB|ITALYANCY|DIVERSO CRAFT|RESTOPAY)re"},
    {"Такси", K::spending, false, R"re(re:GO\.YANDEX)re"},
    {"Здоровье", K::spending, false,
     R"re(re:ZHIVIKA|ЖИВИКА|OCHKI DLYA VAS|SCHASTLIVYJ VZGLYAD|APTECHNOE|ZDOROVE)re"},
    {"Красота", K::spending, false,
     R"re(re:GOLD ?APPLE|MUZHIKI ?PRO|МУЖИКИ ?ПРО|MASSAGE|МАССАЖ|SANDUNY|\bБАН[ИЯ]\b|\bBANI\b|ESTEL)re"},
    {"Фитнес", K::spending, false, R"re(re:GYM\b|PLAVANIE|ПЛАВАНИЕ)re"},
    {"Дом и ремонт", K::spending, false,
     R"re(re:\bDIVAN\b|STROITELNYY DVOR|СТРОИТЕЛЬНЫЙ ДВОР|KREPIKA|LYUBIMAYA KUKHNYA)re"},
    {"Автотовары", K::spending, false, R"re(re:AVTOLIGA|\bSHINA|\bШИН[АЫ]\b|\bWASH\b|АВТОМОЙК)re"},
    {"Инвестиции", K::outside, false, R"re(re:Инвесткопилк)re"},
    {"Путешествия", K::spending, false,
     R"re(re:\\(?:CHN|KOR|VNM|THA|TUR|ARE|EGY|GEO|ARM|IDN|MYS|LKA|MDV|JPN|IND|UZB|SRB|MNE|GRC|ITA|ESP|FRA)\\|^(?:Оплата в |Оплата товаров и услуг )?(?:CHN|KOR|VNM|THA|TUR|ARE|EGY|GEO|ARM|IDN|MYS|LKA|MDV|JPN|IND|UZB|SRB|MNE|GRC|ITA|ESP|FRA), |K-ETA)re"},
}};

}  // namespace

// The span points into static storage and the names are string literals, so callers may keep both
// for the life of the program. The array is constexpr, so it is ready even for static initialisers
// elsewhere.
std::span<const Base> base() { return kBase; }

// Lives as long as the span from base(). Rows without `create` rely on their category being there
// already, so apply these after the base rows.
std::span<const Addition> additions() { return kAdditions; }

}  // namespace vornelok::category::seeds
