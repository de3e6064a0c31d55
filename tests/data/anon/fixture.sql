-- One account with a 20-digit contract and a contract alias, a party with a phone alias, a card
-- with a holder, a category rule with digits, a rule and an operation proposal, a statement
-- filed under a path, and operations whose texts hold a phone, a taxpayer and a long number.
INSERT INTO account (folder, bank, name, kind) VALUES ('sber/main', 'sber', 'Основной', 'текущий');
INSERT INTO contract (number, account) VALUES ('40817810099910004312', 'sber/main');
INSERT INTO alias (pattern, contract) VALUES ('re:Зачисление 4312', '40817810099910004312');
INSERT INTO party (label) VALUES ('Мама');
INSERT INTO alias (pattern, party) SELECT 'phone:+79161234567', id FROM party WHERE label = 'Мама';
INSERT INTO card (tail, holder) VALUES ('1234', 'Жена');
INSERT INTO category (name, kind, position) VALUES ('Книги', 'spending', 100);
INSERT INTO category_rule (category, pattern) SELECT id, 'mcc:5942' FROM category WHERE name = 'Книги';
INSERT INTO statement (id, account, contract, currency, period_from, covered_to, opening, closing, file_sha256,
                       file_path, imported_at)
VALUES (1, 'sber/main', '40817810099910004312', 'RUB', '2024-03-01', '2024-03-31', 1000000, 1140000,
        'sha-fixture', 'statement/sber/main/2024-03-01_2024-03-31.pdf', '2024-04-01T10:00:00');
INSERT INTO operation (id, statement_id, account, contract, currency, book_date, date, amount, card, kind,
                       description, fp)
VALUES
    (1, 1, 'sber/main', '40817810099910004312', 'RUB', '2024-03-02', '2024-03-02', -100000, NULL, NULL,
     'Перевод по номеру телефона +79161234567 Мама', 'fp1'),
    (2, 1, 'sber/main', '40817810099910004312', 'RUB', '2024-03-05', '2024-03-04', -50000, '1234', NULL,
     'Оплата ООО «Лабиринт» ИНН 7701234567 счёт 40702810900000012345', 'fp2'),
    (3, 1, 'sber/main', '40817810099910004312', 'RUB', '2024-03-10', '2024-03-10', -30000, NULL, NULL,
     'Перевод по договору № 556677 лицевой счёт 1234567890123', 'fp3'),
    (4, 1, 'sber/main', '40817810099910004312', 'RUB', '2024-03-15', '2024-03-15', 320000, NULL, NULL,
     'Зачисление 4312 заработной платы', 'fp4');
INSERT INTO proposal (created, category, pattern, note)
    SELECT '2024-04-01', id, 're:Лабиринт', 'книжный' FROM category WHERE name = 'Книги';
INSERT INTO proposal (created, category, account, fp, note)
    SELECT '2024-04-02', id, 'sber/main', 'fp3', 'разовый' FROM category WHERE name = 'Книги';
